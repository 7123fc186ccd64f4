#include "common/ui/htmldelegate.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTextDocument>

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

namespace {

QImage PaintedLine(const QString& text, bool selected, bool asDocument) {
    QListView view; // the widget the option's style and palette come from
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.widget = &view;
    opt.rect = QRect(0, 0, 260, 22);
    opt.font = view.font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.state |= QStyle::State_Enabled;
    if (selected)
        opt.state |= QStyle::State_Selected;
    QImage image(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (asDocument)
        PaintHtmlItem(&painter, opt, text, [](QTextDocument&) {}); // pictures given: always a document
    else
        PaintHtmlItem(&painter, opt, text);
    return image;
}

QSize HintOf(const QString& text) {
    QListView view;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    THtmlItemDelegate delegate;
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.font = view.font();
    opt.fontMetrics = QFontMetrics(opt.font);
    return delegate.sizeHint(opt, model.index(0, 0));
}

} // namespace

// A line without markup is drawn without building a document, and looks and measures exactly as the
// document would show it; lines the document would read differently (markup, entities, runs of
// spaces) still go through it.
TEST(HtmlItemDelegate, APlainLineLooksAndMeasuresAsItsDocumentWould) {
    for (const QString& text : {QStringLiteral("default"), QStringLiteral("RM-41x (OS 4.02D)"),
                                QStringLiteral("20:47:35.139 Terminal activated"), QStringLiteral("a  b"),
                                QStringLiteral(" lead"), QStringLiteral("x &amp; y")})
        for (const bool selected : {false, true})
            EXPECT_EQ(PaintedLine(text, selected, false), PaintedLine(text, selected, true))
                << text.toStdString() << (selected ? " selected" : "");
    EXPECT_EQ(HintOf(QStringLiteral("RM-41x (OS 4.02D)")), HintOf(QStringLiteral("<span>RM-41x (OS 4.02D)</span>")));
    EXPECT_EQ(HintOf(QStringLiteral("default")), HintOf(QStringLiteral("<span>default</span>")));
}
