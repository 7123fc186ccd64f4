#include "common/ui/smallicon.h"

QIcon SmallStandardIcon(const QStyle* style, QStyle::StandardPixmap which) {
    const QIcon full = style->standardIcon(which);
    QIcon small;
    for (const QSize& size : full.availableSizes())
        if (size.width() <= 32 && size.height() <= 32)
            small.addPixmap(full.pixmap(size, 1.0));
    return small.isNull() ? full : small;
}
