// The screen recorder of ./run on a private desktop.
#include "harness/Desktop.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(Recorder, KeepsItsRateOnADesktop) {
    snihoviia::test::Desktop::Options o;
    o.compositor = false;
    snihoviia::test::Desktop desk(o);
    ASSERT_TRUE(desk.ready()) << desk.dir().toStdString();
    const std::string frames = desk.dir().toStdString() + "/frames";
    ASSERT_EQ(desk.run({RECORD_TOOL, "--fps", "10", "--seconds", "1.5", "--width", "320", frames}, 30), 0);
    const QStringList files = QDir(QString::fromStdString(frames)).entryList(QDir::Files, QDir::Name);
    // 15 due; under load a few may be dropped (at most a third here), never added.
    EXPECT_GE(files.size(), 10);
    EXPECT_LE(files.size(), 15);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.first(), "000.png");
    EXPECT_EQ(QImage(QString::fromStdString(frames) + "/" + files.first()).size(), QSize(320, 200));
}

} // namespace
