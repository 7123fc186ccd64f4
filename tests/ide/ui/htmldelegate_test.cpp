#include "common/ui/htmldelegate.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Shows one log line in a list as the log windows show it and counts the pixels of the line's own
// colour.
int PixelsOfColour(bool selected, QColor colour) {
    QListView view;
    QPalette palette = view.palette();
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xC0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view.setPalette(palette);
    view.setItemDelegate(new THtmlItemDelegate(&view));
    QStandardItemModel model;
    model.appendRow(new QStandardItem(
        QStringLiteral("Flash uploaded: <B><FONT color=\"%1\">main.hex</FONT></B>").arg(colour.name())));
    view.setModel(&model);
    view.resize(320, 60);
    view.show();
    if (selected)
        view.setCurrentIndex(model.index(0, 0));
    else
        view.clearSelection();
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     40;
        }
    return count;
}

} // namespace

// A selected line is drawn in the highlight's text colour only: its own colours, made for a white
// ground, would hardly show on the highlight.
TEST(HtmlItemDelegate, ASelectedLineTakesTheHighlightTextColour) {
    for (const QColor colour : {QColor(0x00, 0xAA, 0x00), QColor(0xD2, 0x00, 0x00)}) {
        EXPECT_GT(PixelsOfColour(false, colour), 10) << colour.name().toStdString();
        EXPECT_EQ(PixelsOfColour(true, colour), 0) << colour.name().toStdString();
    }
}
