#include "common/ui/sharedstyleicons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <memory>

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
