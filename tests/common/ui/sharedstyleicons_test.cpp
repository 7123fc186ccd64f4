#include "common/ui/sharedstyleicons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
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

QImage Painted(const QIcon& icon, QIcon::Mode mode) {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect(), Qt::AlignCenter, mode);
    return image;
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

// Every menu bar and tool bar asks for its extension button's picture as it is made, but draws it
// only in a window too narrow for the bar: the picture is read when first drawn or measured, once
// for all bars, and is the wrapped style's in every use.
TEST(SharedStyleIcons, ExtensionPicturesAreReadWhenFirstUsedAndAreTheStylesOwn) {
    QStyle* style = QApplication::style();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style->name().isEmpty() ? QStringLiteral("fusion")
                                                                                        : style->name()));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style->standardIcon(which);
        EXPECT_EQ(style->standardIcon(which).cacheKey(), icon.cacheKey()) << which << ": read again";
        const QIcon expected = plain->standardIcon(which);
        ASSERT_FALSE(expected.isNull()) << which;
        EXPECT_FALSE(icon.isNull()) << which;
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << which;
        EXPECT_EQ(icon.actualSize(QSize(64, 64)), expected.actualSize(QSize(64, 64))) << which;
        EXPECT_EQ(Picture(icon), Picture(expected)) << which;
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(Painted(icon, mode), Painted(expected, mode)) << which << " mode " << mode;
    }
}
