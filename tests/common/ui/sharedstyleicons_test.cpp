#include "common/ui/sharedstyleicons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

QImage Picture(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

// The program's style (the test programs run with it too) reads each standard picture once for all
// its users, gives each direction its own picture, draws them as the style it wraps does, and
// reads them again once the icon theme changes.
TEST(SharedStyleIcons, EachPictureIsReadOnceForEachDirectionUntilTheThemeChanges) {
    QStyle* style = QApplication::style();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style->name().isEmpty() ? QStringLiteral("fusion")
                                                                                        : style->name()));
    const QIcon first = style->standardIcon(QStyle::SP_ArrowBack);
    EXPECT_EQ(style->standardIcon(QStyle::SP_ArrowBack).cacheKey(), first.cacheKey()) << "read again";
    EXPECT_NE(style->standardIcon(QStyle::SP_FileIcon).cacheKey(), first.cacheKey());

    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    QStyleOption leftToRight;
    leftToRight.direction = Qt::LeftToRight;
    const QIcon back = style->standardIcon(QStyle::SP_ArrowBack, &rightToLeft);
    EXPECT_EQ(Picture(back), Picture(plain->standardIcon(QStyle::SP_ArrowBack, &rightToLeft)));
    EXPECT_EQ(Picture(style->standardIcon(QStyle::SP_ArrowBack, &leftToRight)),
              Picture(plain->standardIcon(QStyle::SP_ArrowBack, &leftToRight)));
    EXPECT_NE(Picture(back), Picture(style->standardIcon(QStyle::SP_ArrowBack, &leftToRight)))
        << "a right-to-left control got the left-to-right picture";

    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("orva-test-theme"));
    EXPECT_NE(style->standardIcon(QStyle::SP_ArrowBack).cacheKey(), first.cacheKey()) << "kept after a theme change";
    QIcon::setThemeName(theme);
}

// The start reads the window's first pictures in a worker while the window is built: the window's
// thread may ask for pictures meanwhile, and gets whole pictures, the ones the worker read.
TEST(SharedStyleIcons, PicturesReadByAWorkerAreWholeAndServeTheWindowsThread) {
    QStyle* style = QApplication::style();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style->name().isEmpty() ? QStringLiteral("fusion")
                                                                                        : style->name()));
    const QStyle::StandardPixmap prepared[] = {QStyle::SP_DriveCDIcon, QStyle::SP_TrashIcon, QStyle::SP_MediaVolume,
                                               QStyle::SP_FileDialogContentsView};
    std::thread worker([&prepared] { PrepareStandardIcons(prepared); });
    for (int i = 0; i < 20; ++i) {
        style->standardIcon(QStyle::SP_DriveCDIcon);
        style->standardIcon(QStyle::SP_DirIcon);
        QApplication::processEvents();
    }
    worker.join();
    for (const QStyle::StandardPixmap which : prepared) {
        const QIcon icon = style->standardIcon(which);
        ASSERT_FALSE(icon.pixmap(32, 32).isNull()) << which;
        EXPECT_EQ(Picture(icon), Picture(plain->standardIcon(which))) << which;
        EXPECT_EQ(style->standardIcon(which).cacheKey(), icon.cacheKey()) << which;
    }
}
