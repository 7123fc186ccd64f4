#include "common/ui/smallicon.h"

#include "common/ui/iconreadwhenused.h"

#include <climits>
#include <map>
#include <utility>

namespace {

// The pictures read, by style and picture. A style's pictures go with the style (the application's
// style goes with the application), so none outlives the application.
std::map<std::pair<quintptr, int>, QIcon> made;

auto StylesPictures(const QStyle* style) {
    const quintptr key = quintptr(style);
    return std::make_pair(made.lower_bound({key, INT_MIN}), made.lower_bound({key + 1, INT_MIN}));
}

// A style other than the program's own decodes every size a picture has, up to 128 pixels, each time
// it is asked; many controls share a picture, so its small form is made once for all of them.
QIcon MadeSmallIcon(const QStyle* style, QStyle::StandardPixmap which) {
    const auto it = made.find({quintptr(style), int(which)});
    if (it != made.end())
        return it->second;
    if (const auto [first, last] = StylesPictures(style); first == last)
        QObject::connect(style, &QObject::destroyed, [style] {
            const auto [from, to] = StylesPictures(style);
            made.erase(from, to);
        });
    const QIcon full = style->standardIcon(which);
    QIcon small;
    for (const QSize& size : full.availableSizes())
        if (size.width() <= 32 && size.height() <= 32)
            small.addPixmap(full.pixmap(size, 1.0));
    return made.emplace(std::make_pair(quintptr(style), int(which)), small.isNull() ? full : small).first->second;
}

} // namespace

QIcon SmallStandardIcon(const QStyle* style, QStyle::StandardPixmap which) {
    // Read when first drawn or measured: buttons of hidden toolbars and pages not yet shown cost
    // nothing at start.
    return IconReadWhenUsed([style, which] { return MadeSmallIcon(style, which); });
}
