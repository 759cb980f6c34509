// The wallpaper dialogs on Qt's offscreen platform, answered by a timer as a user would.
#include "wallpaper/WallpaperDialogs.h"

#include "settings/Settings.h"
#include "wallpaper/ResourceFolder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QuitWatch.h"
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

using namespace snihoviia;

namespace {

// Catches the URLs handed to the desktop's default application.
class Opened : public QObject {
    Q_OBJECT
  public:
    explicit Opened(const QString& scheme) : scheme_(scheme) {
        // Qt calls the handler by the name given here, so `open` has to remain a slot with this
        // exact name, and the class needs Q_OBJECT.
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Qt must not keep a handler whose object is gone, so it is removed under the scheme it was
    // set for.
    ~Opened() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }

  private:
    QString scheme_;
};

// Answers the next modal dialog, once it is up, with `answer`.
void whenModal(std::function<void(QWidget*)> answer) {
    // Call this before opening the dialog: a modal dialog blocks its caller, and the timer fires
    // from the event loop that runs inside it.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* w = QApplication::activeModalWidget();
        // Nothing is up yet, so the timer keeps running and looks again 20 ms later.
        if (!w || !w->isVisible()) return;
        // Stopped before answering, because the answer may run events itself and another tick
        // would answer twice. The timer is in the middle of its own signal here, hence deleteLater
        // and not delete.
        timer->stop();
        timer->deleteLater();
        answer(w);
    });
    timer->start();
}

class ResourceOverride {
  public:
    explicit ResourceOverride(const QString& dir) { qputenv(resourceFolderVariable, dir.toUtf8()); }
    // Leaves the variable unset, whatever it held before.
    ~ResourceOverride() { qunsetenv(resourceFolderVariable); }
};

TEST(OwnPhotoDialog, TitleButtonAndImagesOnly) {
    QTemporaryDir dir;
    const QString custom = dir.filePath("mine.jpg");
    // The dialog is examined without being run, so no answer has to be arranged.
    const auto d = makeOwnPhotoDialog(custom);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Оберіть фото для заставки"));
    EXPECT_EQ(d->labelText(QFileDialog::Accept), QStringLiteral("Обрати"));
    EXPECT_EQ(d->labelText(QFileDialog::Reject), QStringLiteral("Скасувати"));
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    // With this attribute off, Qt doesn't count the dialog when it decides whether the last window
    // has closed.
    EXPECT_FALSE(d->testAttribute(Qt::WA_QuitOnClose));
    // The dialog starts in the folder of the stored picture, even though mine.jpg itself doesn't
    // exist. Canonical paths are compared because a temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    ASSERT_EQ(d->nameFilters().size(), 1);
    const QString filter = d->nameFilters().front();
    for (const char* p : {"*.jpg", "*.JPG", "*.jpeg", "*.png", "*.PNG"})
        EXPECT_TRUE(filter.contains(QLatin1String(p))) << p << " in " << filter.toStdString();
    EXPECT_FALSE(filter.contains(QLatin1String("*.txt")));
    // Looks for a bare star between a space or bracket on each side, as in "(*)". "*.jpg" doesn't
    // match, since a dot follows its star.
    EXPECT_FALSE(
        filter.contains(QRegularExpression(QStringLiteral("[ (]\\*[ )]")))); // no catch-all
}

struct Answer {
    const char* name;
    bool accept;
};
void PrintTo(const Answer& c, std::ostream* os) {
    *os << c.name;
}

class OwnPhoto : public testing::TestWithParam<Answer> {};

TEST_P(OwnPhoto, ConfirmedStoresPathThenChoiceCancelledChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mine.png");
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    // The dialog accepts existing files only, so the picture has to be on disk before its path is
    // typed.
    ASSERT_TRUE(img.save(path));
    Settings settings;
    // A known earlier choice, so that cancelling can be seen to leave it in place.
    settings.setWallpaper(QStringLiteral("photo:a.jpg"));
    int applied = 0;
    QString seenChoice;
    LastWindowClosed lastClosed;
    const bool accept = GetParam().accept;
    // Set up before chooseOwnPhoto, which returns only after the dialog is answered; that is also
    // why capturing locals by reference works here.
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(d);
        // Cancelling ends the answer here, before any path is typed.
        if (!accept) return d->reject();
        // Typed, as a user would: the dialog's folder listing fills in asynchronously.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        // QFileDialog makes accept protected, so it is reached by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    chooseOwnPhoto(settings, [&] {
        ++applied;
        // Read inside the callback, which shows that the new choice was stored before it was
        // applied.
        seenChoice = settings.wallpaper();
    });
    if (accept) {
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(settings.customWallpaper(), path);
        EXPECT_EQ(seenChoice, QStringLiteral("custom"));
    } else {
        EXPECT_EQ(applied, 0);
        EXPECT_EQ(settings.customWallpaper(), QString());
        EXPECT_EQ(settings.wallpaper(), QStringLiteral("photo:a.jpg"));
    }
    // Delivers events still queued after the dialog closed, so that a late signal is counted
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(lastClosed.count, 0); // closing the dialog does not end the program
}

INSTANTIATE_TEST_SUITE_P(Dialogs, OwnPhoto,
                         testing::Values(Answer{"Confirmed", true}, Answer{"Cancelled", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Serves the credits texts only; neither picture has to exist.
const std::vector<Photo> twoPhotos = {
    {"photo:a.jpg", "A", "X", "L", "tool", QUrl::fromLocalFile("/p/a.jpg")},
    {"photo:b.jpg", "B", "Y", "M", "tool", QUrl::fromLocalFile("/p/b.jpg")},
};

TEST(CreditsBox, TextsAndButtons) {
    const QUrl credits = QUrl::fromLocalFile("/r/Wallpapers/CREDITS.txt");
    CreditsBox c = makeCreditsBox(twoPhotos, credits);
    EXPECT_EQ(c.box->text(), QStringLiteral("Автори фото"));
    EXPECT_EQ(c.box->informativeText(), QStringLiteral("A: X, L\nB: Y, M"));
    EXPECT_FALSE(c.box->testAttribute(Qt::WA_QuitOnClose));
    ASSERT_EQ(c.box->buttons().size(), 2);
    ASSERT_TRUE(c.ok && c.sources);
    EXPECT_EQ(c.ok->text(), QStringLiteral("Гаразд"));
    EXPECT_EQ(c.sources->text(), QStringLiteral("Джерела й ліцензії"));
    // Return and Escape both lead to the same button, so neither key can open the file.
    EXPECT_EQ(c.box->defaultButton(), c.ok);
    EXPECT_EQ(c.box->escapeButton(), c.ok);

    // With no location there is nothing to open: the second button isn't made and its pointer
    // stays null.
    CreditsBox bare = makeCreditsBox({}, std::nullopt);
    EXPECT_EQ(bare.box->informativeText(), QString());
    EXPECT_EQ(bare.box->buttons().size(), 1);
    EXPECT_FALSE(bare.sources);
}

TEST(CreditsBox, OnlyTheSecondButtonOpensAndOnlyAFile) {
    const QUrl file = QUrl::fromLocalFile("/r/Wallpapers/CREDITS.txt");
    CreditsBox c = makeCreditsBox(twoPhotos, file);
    EXPECT_EQ(creditsToOpen(c, c.sources, file), file);
    EXPECT_FALSE(creditsToOpen(c, c.ok, file));
    EXPECT_FALSE(creditsToOpen(c, nullptr, file)); // closed by the window manager
    // Even the right button opens nothing when the location is not a local file.
    CreditsBox web = makeCreditsBox(twoPhotos, QUrl("https://example.org/CREDITS.txt"));
    EXPECT_FALSE(creditsToOpen(web, web.sources, QUrl("https://example.org/CREDITS.txt")));
}

struct Press {
    const char* name;
    // The button's label in UTF-8; the test finds the button by comparing this text.
    const char* button;
    bool opens;
};
void PrintTo(const Press& c, std::ostream* os) {
    *os << c.name;
}

class Credits : public testing::TestWithParam<Press> {};

TEST_P(Credits, PressedButtonDecidesWhetherTheFileOpens) {
    QTemporaryDir resources;
    // Points the credits location at a temporary folder and must be in place before showCredits
    // looks it up. No CREDITS.txt is created there: the URL is passed on whether or not the file
    // exists.
    ResourceOverride use(resources.path());
    // Takes over "file" URLs for the length of the test, so no real application is started.
    Opened files(QStringLiteral("file"));
    LastWindowClosed lastClosed;
    const QString label = QString::fromUtf8(GetParam().button);
    QString shown;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        // Copied while the box is still up, as it can't be asked once showCredits has returned.
        shown = box->informativeText();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == label) return b->click();
        ADD_FAILURE() << "no button " << label.toStdString();
        // Closes the box even when the label isn't found; otherwise showCredits would never return
        // and the test would hang.
        box->reject();
    });
    showCredits(twoPhotos);
    EXPECT_EQ(shown, QStringLiteral("A: X, L\nB: Y, M"));
    if (GetParam().opens) {
        // Exactly one URL: a press that opened the file twice would fail too.
        ASSERT_EQ(files.urls.size(), 1);
        EXPECT_EQ(files.urls.front(),
                  QUrl::fromLocalFile(QDir(resources.path()).filePath("Wallpapers/CREDITS.txt")));
    } else {
        EXPECT_TRUE(files.urls.isEmpty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(lastClosed.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Credits,
                         testing::Values(Press{"Sources", "Джерела й ліцензії", true},
                                         Press{"Ok", "Гаразд", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "DialogsTest.moc"
