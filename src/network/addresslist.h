#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// Address list text: "1, 5, 9" or "<1,2>, <5,9>, 31,32". Sorts the list in place and writes runs of
// consecutive addresses as "<first,last>" ("&lt;first,last&gt;" when escaped); with withCount the
// text starts with "<B>[count]</B> ".
QString AddressListToStr(QList<uint16_t>& list, bool withCount, bool escaped);
// Adds the node addresses of an address-list text to the list (each once, only 1 to 239). Text that
// is not a number ends the parse; what was added so far stays.
void StrToAddressList(const QString& text, QList<uint16_t>& list);

// The FRC node selection (MeshKRO.Selected and the nodes' FRCSelected flags).
void ShowFRCSelection();
// Drops selected addresses that are no nodes; with apply, every node's FRCSelected follows the list.
void SyncFRCSelection(bool apply);
// Selects or unselects every node but the coordinator.
void SetAllFRCSelected(bool value);
// A node's check box on the map: the node (and, while a map selection is active and the node is
// part of it, every node of the selection) changes its FRC selection.
void ToggleFRCSelection(uint8_t address, bool selectionActive);
// The selection field changed its text.
void FRCSelectionTextChanged(const QString& text);
