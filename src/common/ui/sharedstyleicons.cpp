#include "common/ui/sharedstyleicons.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

class TSharedIconStyle;

// Stands for a standard picture until the picture is first drawn or measured, and reads it then.
class TDeferredPicture : public QIconEngine {
public:
    TDeferredPicture(const TSharedIconStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction,
                     const QPalette& palette);
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // Asked when a button is laid out, shown or not: the style has both extension pictures.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new TDeferredPicture(*this); }

private:
    const QIcon& Icon();

    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    Qt::LayoutDirection FDirection;
    QPalette FPalette;
    QIcon FIcon;
    bool FRead = false;
};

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
        // The extension buttons of the menu bar and the tool bars show only in a window too narrow
        // for their items, yet each asks for its picture when it is made, while the start's worker
        // still reads the icon theme: they get a stand-in, kept like a picture, that reads the
        // picture when it is first drawn or measured.
        if (!Preparing &&
            (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)) {
            std::unique_lock lock(FLock, std::try_to_lock);
            if (lock.owns_lock())
                if (const auto it = FIcons.constFind(key); it != FIcons.cend())
                    return *it;
            const QIcon standIn(new TDeferredPicture(this, which, direction, palette));
            if (lock.owns_lock())
                FIcons.insert(key, standIn);
            return standIn;
        }
        // Recursive: a style may make one picture from another through this wrapper. A thread other
        // than the preparing worker says that it waits, so the worker lets it in before its next
        // picture (the lock is not fair: a worker taking it again at once would starve the window).
        const bool other = !Preparing;
        if (other)
            FOthersWaiting.fetch_add(1, std::memory_order_acq_rel);
        const std::lock_guard lock(FLock);
        if (other)
            FOthersWaiting.fetch_sub(1, std::memory_order_acq_rel);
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

    // The picture itself, read now whatever the store holds.
    QIcon Read(StandardPixmap which, Qt::LayoutDirection direction, const QPalette& palette) const {
        QStyleOption option;
        option.direction = direction;
        option.palette = palette;
        FOthersWaiting.fetch_add(1, std::memory_order_acq_rel);
        const std::lock_guard lock(FLock);
        FOthersWaiting.fetch_sub(1, std::memory_order_acq_rel);
        return QProxyStyle::standardIcon(which, &option, nullptr);
    }

    // Reads the icon theme's index (the first search of the theme does), then each picture, taking
    // the lock for each step so that the window's thread waits for one step at most.
    void Prepare(std::span<const QStyle::StandardPixmap> pictures, bool makePictures) const {
        Preparing = true;
        {
            const std::lock_guard lock(FLock);
            QIcon::hasThemeIcon(QStringLiteral("document-open"));
        }
        if (makePictures)
            for (const QStyle::StandardPixmap which : pictures) {
                while (FOthersWaiting.load(std::memory_order_acquire) > 0)
                    std::this_thread::yield();
                standardIcon(which, nullptr, nullptr);
            }
        Preparing = false;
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

    static thread_local bool Preparing;
    mutable std::recursive_mutex FLock;
    mutable std::atomic<int> FOthersWaiting{0};
    mutable QHash<TKey, QIcon> FIcons;
    mutable QString FTheme;
};

thread_local bool TSharedIconStyle::Preparing = false;

TDeferredPicture::TDeferredPicture(const TSharedIconStyle* style, QStyle::StandardPixmap which,
                                   Qt::LayoutDirection direction, const QPalette& palette)
    : FStyle(const_cast<TSharedIconStyle*>(style)), FWhich(which), FDirection(direction), FPalette(palette) {}

const QIcon& TDeferredPicture::Icon() {
    if (!FRead) {
        FRead = true;
        if (const auto* style = dynamic_cast<const TSharedIconStyle*>(FStyle.data())) {
            FIcon = style->Read(FWhich, FDirection, FPalette);
        } else {
            // The application has another style by now: the picture is that style's.
            QStyleOption option;
            option.direction = FDirection;
            option.palette = FPalette;
            FIcon = QApplication::style()->standardIcon(FWhich, &option);
        }
    }
    return FIcon;
}

} // namespace

void ShareStandardIcons() {
    // The wrapped style is the one the application would use (the platform's, or -style's).
    QApplication::setStyle(new TSharedIconStyle(QApplication::style()->name()));
}

void PrepareStandardIcons(std::span<const QStyle::StandardPixmap> pictures) {
    const auto* style = dynamic_cast<const TSharedIconStyle*>(QApplication::style());
    if (!style)
        return;
    // These platforms make pictures in any thread; elsewhere a picture made outside the window's
    // thread would come out empty, and only the icon theme is read.
    static const QStringList threaded{QStringLiteral("xcb"), QStringLiteral("offscreen"),
                                      QStringLiteral("wayland")};
    style->Prepare(pictures, threaded.contains(QGuiApplication::platformName()));
}
