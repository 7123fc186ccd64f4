#include "common/ui/smallicon.h"

#include <QApplication>
#include <QImage>
#include <QProxyStyle>

#include <gtest/gtest.h>

namespace {

// The application's style, counting what it is asked for.
class TCountingStyle : public QProxyStyle {
public:
    TCountingStyle() : QProxyStyle(QApplication::style()->name()) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        ++Asked;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    mutable int Asked = 0;
};

} // namespace

// Small standard pictures are read when first drawn, once for all their users, and draw as the
// style's own pictures do, in every look.
TEST(SmallIcon, ReadWhenFirstDrawnOnceForAllAndDrawnAsTheStylesOwn) {
    TCountingStyle style;
    const QIcon first = SmallStandardIcon(&style, QStyle::SP_FileIcon);
    const QIcon second = SmallStandardIcon(&style, QStyle::SP_FileIcon);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(style.Asked, 0) << "made before anything draws it";
    (void)first.pixmap(16, 16);
    (void)second.pixmap(16, 16, QIcon::Disabled);
    EXPECT_EQ(style.Asked, 1) << "one picture, read once";

    for (const QStyle::StandardPixmap which :
         {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_FileDialogDetailedView, QStyle::SP_DirIcon}) {
        const QIcon small = SmallStandardIcon(&style, which);
        const QIcon own = style.standardIcon(which, nullptr, nullptr);
        for (const QSize& size : small.availableSizes())
            EXPECT_LE(size.width(), 32) << which;
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected})
            for (const int side : {16, 24, 32})
                EXPECT_EQ(small.pixmap(side, side, mode).toImage(), own.pixmap(side, side, mode).toImage())
                    << which << " mode " << mode << " size " << side;
    }
}
