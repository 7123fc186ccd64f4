#pragma once

#include <QList>
#include <QString>

#include <cstdint>

struct TKRO;

// One item of the predefined-value popup of a request-header field: a header item (Kind 1 to 4,
// 10, 11; Kind 0 only a separator), a value item (Name, Value), or a manufacturer submenu with its
// products (Value = manufacturer key, Products = (product key, name)).
struct TKROPopupItem {
    enum TType { Header, ValueItem, Manufacturer };
    TType Type = ValueItem;
    int Kind = 0; // header kind
    QString Name;
    int32_t Value = 0;
    QList<QPair<int32_t, QString>> Products;
};

// Text of a header kind of this popup ("Predefined Addresses", ...), empty for kind 0.
QString PopupHeaderText(int kind);

// The popup of header field `target` (0 NADR, 1 PNUM, 2 PCMD, 3 HWPID) from the protocol
// definition. kroVersion is the terminal's version word; pnum and nadr the values the PNUM and NADR
// fields hold (-1 when they hold none). Empty when the field has nothing to offer.
QList<TKROPopupItem> KROPopupItems(const TKRO& kro, int target, uint16_t kroVersion, int pnum, int nadr);

// The HWPID of product `product` of manufacturer `manufacturer`.
int32_t ProductHWPID(int32_t manufacturer, int32_t product);

// The PCMD field's popup opens only for a PNUM with a command list.
bool PCmdPopupAvailable(const TKRO& kro, int pnum);
