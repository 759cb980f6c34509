#pragma once

#include "GnomeReport.h"
#include "windows/ScreenMapping.h"
#include "windows/WinInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace snihoviia {

// GNOME Shell as Сніговія's extension reports it over the session bus
// (ua.snihoviia.Snihoviia.Shell): every window, native and XWayland, the work areas
// and the top bar, read anew after each change signal. While the extension is not
// running, the list and the desktop are `fallback`'s (XWayland's X list). It also
// tells the extension which windows are the overlays and shows the top-bar button.
// Main thread only.
class GnomeWindowSource : public QObject, public WindowSource {
    Q_OBJECT
public:
    explicit GnomeWindowSource(WindowSource* fallback);
    ~GnomeWindowSource() override;

    // Whether the extension runs in the shell now.
    bool active() const { return active_; }
    void setScreens(std::vector<ScreenMapping> screens) { screens_ = std::move(screens); }
    // The program's overlay windows (X ids): the extension lets every click through
    // them and keeps them below the shell's chrome. Told again whenever it comes back.
    void setOverlays(std::vector<uint32_t> xids);
    // The top-bar button with the icon in `iconFile` (a PNG), or none (an empty name).
    void setButton(const QString& iconFile);

    std::optional<std::vector<RawWindow>> readWindows() override;
    bool leftButtonDown() override { return fallback_ && fallback_->leftButtonDown(); }
    double uptime() override { return monotonicNow(); }
    DesktopState desktop() const override;
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    static constexpr int maxReport = 4 << 20;

signals:
    // The extension came or went.
    void activeChanged(bool active);
    // The top-bar button was pressed; the menu belongs at `at` (its bottom-left).
    void buttonClicked(QPoint at);

private slots:
    void windowsChanged();
    void buttonPressed(int x, int y);

private:
    void appeared();
    void vanished();
    void fetch();
    void tell(const char* method, const QVariantList& args);

    WindowSource* fallback_;
    std::vector<ScreenMapping> screens_;
    std::function<void()> onChange_;
    QDBusServiceWatcher* watcher_;
    bool active_ = false;
    bool fetching_ = false;
    bool fetchAgain_ = false;
    std::optional<QByteArray> report_;
    DesktopState desktop_;
    std::vector<uint32_t> overlays_;
    QString button_;
};

} // namespace snihoviia
