#pragma once

#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace snihoviia {

// What one report of the KWin script says, front-most first, in Qt's units.
struct KWinLayout {
    std::vector<RawWindow> windows;
    DesktopState desktop;
};
// Parses a report; nothing when it is not one.
std::optional<KWinLayout> parseKWinReport(const QByteArray& json, const std::vector<ScreenMapping>& screens);

// The window list of KWin on Wayland: a small script loaded into KWin over its D-Bus
// scripting interface reports every window, native and XWayland, whenever one
// changes; the script is unloaded when the source ends. Before the first report, and
// once KWin has gone, reads fail. The button state comes from `pointer`. Main thread only.
class KWinWindowSource : public QObject, public WindowSource {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.snihoviia.Windows")
public:
    explicit KWinWindowSource(WindowSource* pointer);
    ~KWinWindowSource() override;

    // Loads and starts the script; false when KWin is not there or refused it.
    bool start();
    void setScreens(std::vector<ScreenMapping> screens) { screens_ = std::move(screens); }

    std::optional<std::vector<RawWindow>> readWindows() override;
    bool leftButtonDown() override { return pointer_ && pointer_->leftButtonDown(); }
    double uptime() override { return monotonicNow(); }
    DesktopState desktop() const override { return desktop_; }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    static constexpr int maxReport = 4 << 20;

public Q_SLOTS:
    Q_SCRIPTABLE void update(const QString& json);

private:
    WindowSource* pointer_;
    std::vector<ScreenMapping> screens_;
    std::function<void()> onChange_;
    QString service_;
    QString plugin_;
    std::unique_ptr<QTemporaryFile> script_;
    bool loaded_ = false;
    std::optional<QByteArray> report_;
    DesktopState desktop_;
};

} // namespace snihoviia
