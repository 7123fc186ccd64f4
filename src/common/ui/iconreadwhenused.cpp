/*
 * Puts off reading a picture until the icon is first drawn or measured. The engine holds a reader
 * function, and its painting, pixmap and size requests go through Icon(). That runs the reader,
 * keeps the icon it gives and answers later requests from it.
 */
#include "common/ui/iconreadwhenused.h"

#include <QIconEngine>
#include <QPainter>

namespace {

class TIconReadWhenUsed : public QIconEngine {
public:
    explicit TIconReadWhenUsed(std::function<QIcon()> read) : FRead(std::move(read)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    // A copy taken before the first use carries the reader along and runs it for itself.
    QIconEngine* clone() const override { return new TIconReadWhenUsed(*this); }

private:
    const QIcon& Icon() {
        if (FRead) {
            FIcon = FRead();
            // Emptying the reader marks the picture as read, even if it came back null.
            FRead = nullptr;
        }
        return FIcon;
    }

    std::function<QIcon()> FRead;
    QIcon FIcon;
};

} // namespace

QIcon IconReadWhenUsed(std::function<QIcon()> read) {
    return QIcon(new TIconReadWhenUsed(std::move(read)));
}
