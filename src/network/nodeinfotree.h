#pragma once

#include "network/meshkro.h"
#include "state/orvnetmap.h"

#include <QList>
#include <QString>

// The node information that the network table's detail row shows as a tree: protocol, hardware
// profile, TR configuration and peripherals of one node, as two columns (caption and value).

struct TNodeInfoItem {
    QString Text;  // "<html>..." renders as rich text
    QString Value; // "<html>..." renders as rich text; <img src="n"> names a picture index
    QString Hint;
    bool Expanded = true;
    QList<TNodeInfoItem> Children;
};

struct TNodeInfoTree {
    QList<TNodeInfoItem> Items;
    // Black text when the peripherals were read by the last operation, else grey.
    bool Current = false;
};

// The tree of a node; branches whose state the project keeps take it from `expand`.
TNodeInfoTree NodeInfoTree(const TMeshNode& node, const TExpand& expand);

// The project flag that keeps the expanded state of a branch, by the branch's caption (a trailing
// ":" ignored) and level (0 the top); nullptr for branches whose state is not kept.
bool* ExpandFlagOf(TExpand& expand, const QString& text, int level);
