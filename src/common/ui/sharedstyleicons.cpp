#include "common/ui/sharedstyleicons.h"

#include <QApplication>
#include <QHash>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

class TSharedIconStyle : public QProxyStyle {
public:
    explicit TSharedIconStyle(const QString& key) : QProxyStyle(key) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // A style may draw its pictures for the direction and the colours they stand on; nothing else
        // of the asking control goes into them.
        const Qt::LayoutDirection direction = option   ? option->direction
                                              : widget ? widget->layoutDirection()
                                                       : QGuiApplication::layoutDirection();
        const QPalette palette = option   ? option->palette
                                 : widget ? widget->palette()
                                          : QGuiApplication::palette();
        const TKey key{int(which), int(direction), palette.cacheKey()};
        if (const QString theme = QIcon::themeName(); theme != FTheme) {
            FIcons.clear();
            FTheme = theme;
        }
        if (const auto it = FIcons.constFind(key); it != FIcons.cend())
            return *it;
        const QIcon icon = QProxyStyle::standardIcon(which, option, widget);
        FIcons.insert(key, icon);
        return icon;
    }

private:
    struct TKey {
        int Which;
        int Direction;
        qint64 Palette;
        bool operator==(const TKey& o) const {
            return Which == o.Which && Direction == o.Direction && Palette == o.Palette;
        }
    };
    friend size_t qHash(const TKey& k, size_t seed) {
        return qHashMulti(seed, k.Which, k.Direction, k.Palette);
    }

    mutable QHash<TKey, QIcon> FIcons;
    mutable QString FTheme;
};

} // namespace

void ShareStandardIcons() {
    // The wrapped style is the one the application would use (the platform's, or -style's).
    QApplication::setStyle(new TSharedIconStyle(QApplication::style()->name()));
}
