/*
 * Runs two application-modal dialogs, one for picking a picture and one for the photo credits. For
 * each, a make function builds the dialog, activate() brings it to the front, exec() waits for the
 * user, and a checking function returns nothing unless there is something to act on. A picked path
 * then goes to storeOwnPhoto(), and a credits file to the desktop.
 */
#include "WallpaperDialogs.h"

#include "WallpaperChoice.h"

#include "settings/Settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace snihoviia {

namespace {

constexpr int creditsWidth = 480; // points

// Every format the image reader knows, in both cases: file names are case-sensitive here.
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) {
        const QString ext = QString::fromLatin1(f).toLower();
        // A format "png" adds "*.png" and "*.PNG"; the patterns are later joined by spaces inside
        // the parentheses, where QFileDialog looks for them.
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    }
    return QStringLiteral("Зображення (%1)").arg(patterns.join(u' '));
}

QString startFolder(const QString& customWallpaper) {
    if (!customWallpaper.isEmpty()) {
        const QFileInfo info(customWallpaper);
        // Only the folder has to exist: when the picture itself was deleted, the dialog still
        // opens where it used to be.
        if (info.dir().exists()) return info.absolutePath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform can name a pictures folder that was never created, so it is checked before the
    // home folder takes over.
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
    return QDir::homePath();
}

// Brings a dialog to the front with the focus, taken from whichever application had it.
// Modal before it is shown: exec() cannot make a dialog modal that is already visible.
void activate(QWidget& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

std::unique_ptr<QFileDialog> makeOwnPhotoDialog(const QString& customWallpaper) {
    auto d = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Оберіть фото для заставки"),
                                           startFolder(customWallpaper), imageFilter());
    // The dialog has no parent, so closing it as the last visible window would otherwise let Qt
    // quit the application.
    d->setAttribute(Qt::WA_QuitOnClose, false);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile); // one file, no folders
    d->setLabelText(QFileDialog::Accept, QStringLiteral("Обрати"));
    // The dialog's other labels, in case Qt's own translations are not installed.
    d->setLabelText(QFileDialog::LookIn, QStringLiteral("Шукати в:"));
    d->setLabelText(QFileDialog::FileName, QStringLiteral("Ім’я файлу:"));
    d->setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлів:"));
    d->setLabelText(QFileDialog::Reject, QStringLiteral("Скасувати"));
    d->setOption(QFileDialog::HideNameFilterDetails);
    return d;
}

std::optional<QString> pickedPath(const QFileDialog& dialog, int result) {
    if (result != QDialog::Accepted) return std::nullopt;
    const QList<QUrl> urls = dialog.selectedUrls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void chooseOwnPhoto(Settings& settings, std::function<void()> applied) {
    const auto dialog = makeOwnPhotoDialog(settings.customWallpaper());
    activate(*dialog);
    // exec() runs while the arguments are evaluated, so pickedPath() reads the selection only
    // after the dialog has closed.
    const auto path = pickedPath(*dialog, dialog->exec());
    if (!path) return;
    storeOwnPhoto(settings, *path);
    // Called after both settings are stored, so the callback can read them; calling an empty
    // std::function would throw.
    if (applied) applied();
}

// The box owns its buttons and stays at the same heap address when the result is moved, so both
// button pointers hold as long as `box` lives.
CreditsBox makeCreditsBox(const std::vector<Photo>& photos, const std::optional<QUrl>& credits) {
    CreditsBox c;
    c.box = std::make_unique<QMessageBox>();
    QMessageBox& box = *c.box;
    box.setAttribute(Qt::WA_QuitOnClose, false);
    box.setWindowTitle(QStringLiteral("Сніговія"));
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("Автори фото"));
    box.setInformativeText(creditsText(photos));
    c.ok = box.addButton(QStringLiteral("Гаразд"), QMessageBox::AcceptRole);
    box.setDefaultButton(static_cast<QPushButton*>(c.ok));
    // Escape or closing the window counts as pressing this button, so neither opens the credits
    // file.
    box.setEscapeButton(c.ok);
    if (credits)
        c.sources = box.addButton(QStringLiteral("Джерела й ліцензії"), QMessageBox::ActionRole);
    // Wide enough that a line of credits rarely wraps; the box grows no further by itself.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(creditsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return c;
}

std::optional<QUrl> creditsToOpen(const CreditsBox& box, const QAbstractButton* pressed,
                                  const std::optional<QUrl>& credits) {
    // The null test comes first: without a sources button, a null `pressed` would compare equal to
    // it.
    if (!box.sources || pressed != box.sources || !credits || !credits->isLocalFile())
        return std::nullopt;
    return credits;
}

void showCredits(const std::vector<Photo>& photos) {
    // Looked up once, so the button's presence and the file opened rest on the same answer.
    const auto credits = creditsLocation();
    CreditsBox c = makeCreditsBox(photos, credits);
    activate(*c.box);
    c.box->exec();
    if (const auto file = creditsToOpen(c, c.box->clickedButton(), credits))
        QDesktopServices::openUrl(*file);
}

} // namespace snihoviia
