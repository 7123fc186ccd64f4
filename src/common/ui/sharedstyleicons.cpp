#include "common/ui/sharedstyleicons.h"

#include "common/ui/iconreadwhenused.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>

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
            const QIcon standIn = IconReadWhenUsed(
                [style = QPointer<QStyle>(const_cast<TSharedIconStyle*>(this)), which, direction, palette] {
                    return Read(style, which, direction, palette);
                });
            if (lock.owns_lock())
                FIcons.insert(key, standIn);
            return standIn;
        }
        // Recursive: a style may make one picture from another through this wrapper.
        const auto lock = Lock();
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

    // A stand-in's picture, read now whatever the store holds: through this style, or the style the
    // application has by then.
    static QIcon Read(const QPointer<QStyle>& style, StandardPixmap which, Qt::LayoutDirection direction,
                      const QPalette& palette) {
        QStyleOption option;
        option.direction = direction;
        option.palette = palette;
        if (const auto* shared = dynamic_cast<const TSharedIconStyle*>(style.data())) {
            const auto lock = shared->Lock();
            return shared->QProxyStyle::standardIcon(which, &option, nullptr);
        }
        return QApplication::style()->standardIcon(which, &option);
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
    // The store's lock. A thread other than the preparing worker says that it waits, so the worker
    // lets it in before its next picture (the lock is not fair: a worker taking it again at once
    // would starve the window).
    std::unique_lock<std::recursive_mutex> Lock() const {
        const bool other = !Preparing;
        if (other)
            FOthersWaiting.fetch_add(1, std::memory_order_acq_rel);
        std::unique_lock lock(FLock);
        if (other)
            FOthersWaiting.fetch_sub(1, std::memory_order_acq_rel);
        return lock;
    }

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
