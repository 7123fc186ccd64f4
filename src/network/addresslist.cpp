/*
 * Converts between address-list text and lists of node addresses, and keeps the FRC selection
 * consistent. The selection is held twice, in MeshKRO.Selected and in each node's FRCSelected
 * flag. SetSelected changes both together, while typed text fills the list first and
 * SyncFRCSelection then copies it to the flags. The list may be unsorted in between, so
 * TrimSelected runs before it is counted or shown.
 */
#include "network/addresslist.h"

#include "logs/addressflags.h"
#include "network/meshkro.h"
#include "network/networkhost.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// A decimal number, held wide enough that no text overflows it; nodes are picked out later.
std::optional<int64_t> Number(const QString& s) {
    // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    if (!digits.match(s).hasMatch())
        return std::nullopt;
    return s.toLongLong();
}

void AddOnce(QList<uint16_t>& list, int64_t a) {
    // The range is tested before the cast, otherwise 65537 would turn into address 1.
    if (a >= 1 && a <= MeshMaxNode && !list.contains(uint16_t(a)))
        list.append(uint16_t(a));
}

void TrimSelected() {
    QList<uint16_t>& s = MeshKRO.Selected;
    // Sorting must come first, as unique only drops neighbouring duplicates.
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
}

void SetSelected(uint8_t address, bool value) {
    auto it = MeshKRO.Nodes.find(address);
    if (it == MeshKRO.Nodes.end())
        return;
    it->FRCSelected = value;
    if (value && !MeshKRO.Selected.contains(address))
        MeshKRO.Selected.append(address);
    else if (!value)
        MeshKRO.Selected.removeAll(address);
}

} // namespace

QString AddressListToStr(QList<uint16_t>& list, bool withCount, bool escaped) {
    std::sort(list.begin(), list.end());
    TAddressFlags flags{};
    for (uint16_t a : list) {
        if (a < flags.size() && !flags[a]) {
            flags[a] = 1;
        }
    }
    return AddressFlagsToStr(flags, withCount, escaped, true);
}

void StrToAddressList(const QString& text, QList<uint16_t>& list) {
    // Splits at commas and skips leading blanks, so "<1,2>, 31" yields "<1", "2>" and "31". The
    // pattern can also match empty at the end of the text, hence the check for empty tokens.
    static const QRegularExpression token(QStringLiteral("(?![, ])((?:.(?!,))*(?:.(?=,))?)"));
    int64_t low = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QString s = it.next().captured(1);
        if (s.isEmpty())
            continue;
        if (s.contains(u'<')) {
            const auto n = Number(s.mid(1));
            if (!n)
                return;
            // Only remembers the start of the run; nothing is added until the token with ">"
            // arrives. For "<0,999>" the limits become 1 and 239.
            low = *n;
        } else if (s.contains(u'>')) {
            const auto n = Number(s.left(s.size() - 1));
            if (!n)
                return;
            // Only node addresses: a run reaching beyond them is cut at both ends.
            for (int64_t a = std::max<int64_t>(low, 1); a <= std::min<int64_t>(*n, MeshMaxNode); ++a)
                AddOnce(list, a);
        } else {
            const auto n = Number(s);
            if (!n)
                return;
            AddOnce(list, *n);
        }
    }
}

void ShowFRCSelection() {
    TrimSelected();
    NetworkHost().ShowFRCSelection(AddressListToStr(MeshKRO.Selected, false, false),
                                   int(MeshKRO.Selected.size()));
}

void SyncFRCSelection(bool apply) {
    TrimSelected();
    const auto before = MeshKRO.Selected.size();
    // The test against 255 must precede the cast, or 257 would be looked up as node 1.
    MeshKRO.Selected.removeIf([](uint16_t a) { return a > 255 || !MeshKRO.Nodes.contains(uint8_t(a)); });
    if (MeshKRO.Selected.size() != before)
        ShowFRCSelection();
    if (!apply)
        return;
    for (auto it = MeshKRO.Nodes.begin(); it != MeshKRO.Nodes.end(); ++it)
        it->FRCSelected = MeshKRO.Selected.contains(it.key());
}

void SetAllFRCSelected(bool value) {
    for (auto it = MeshKRO.Nodes.begin(); it != MeshKRO.Nodes.end(); ++it) {
        if (it.key() != 0 && it->FRCSelected != value)
            SetSelected(it.key(), value);
    }
}

void ToggleFRCSelection(uint8_t address, bool selectionActive) {
    const auto it = MeshKRO.Nodes.constFind(address);
    if (it == MeshKRO.Nodes.constEnd())
        return;
    // Both values are read before SetSelected flips the flag. The whole group takes the clicked
    // node's new state instead of each node toggling its own.
    const bool value = !it->FRCSelected;
    const bool group = selectionActive && it->Flag2;
    SetSelected(address, value);
    if (group) {
        for (auto n = MeshKRO.Nodes.cbegin(); n != MeshKRO.Nodes.cend(); ++n) {
            if (n->Flag2)
                SetSelected(n.key(), value);
        }
    }
    ShowFRCSelection();
    NetworkHost().DrawNetwork();
    NetworkHost().FillTable();
}

void FRCSelectionTextChanged(const QString& text) {
    MeshKRO.Selected.clear();
    if (!MeshKRO.Loaded) {
        ShowFRCSelection();
        return;
    }
    StrToAddressList(text, MeshKRO.Selected);
    SyncFRCSelection(true);
    TrimSelected();
    // SyncFRCSelection may already have shown a rewritten list, so the text as typed is passed
    // last, with the count of nodes really selected.
    NetworkHost().ShowFRCSelection(text, int(MeshKRO.Selected.size()));
    NetworkHost().FillTable();
    NetworkHost().DrawNetwork();
}
