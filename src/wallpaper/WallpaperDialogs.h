#pragma once

#include "Photo.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QFileDialog;
class QMessageBox;

namespace snihoviia {

class Settings;

// The wallpaper submenu's dialogs. Both run modally on the main thread and never end the
// application when they close.

// Lets the user pick a picture of their own. On confirmation stores its path and the
// choice "custom", then calls `applied`; a cancelled dialog changes nothing.
void chooseOwnPhoto(Settings& settings, std::function<void()> applied);

// Names the photos' authors and licences; its second button, offered when the resource
// folder is known, opens CREDITS.txt with the desktop's default application.
void showCredits(const std::vector<Photo>& photos);

// The parts of the two dialogs, built as the functions above build them.

// The open dialog for an own picture, starting in the folder of `customWallpaper` when
// there is one, else in the pictures folder.
std::unique_ptr<QFileDialog> makeOwnPhotoDialog(const QString& customWallpaper);
// The picked file of a confirmed dialog: a local file's path, or nothing.
std::optional<QString> pickedPath(const QFileDialog& dialog, int result);

struct CreditsBox {
    std::unique_ptr<QMessageBox> box;
    QAbstractButton* ok = nullptr;
    QAbstractButton* sources = nullptr; // absent without a credits location
};
CreditsBox makeCreditsBox(const std::vector<Photo>& photos, const std::optional<QUrl>& credits);
// The credits file to open after the box closed with `pressed`: only for the sources
// button, and only a local file.
std::optional<QUrl> creditsToOpen(const CreditsBox& box, const QAbstractButton* pressed,
                                  const std::optional<QUrl>& credits);

} // namespace snihoviia
