#pragma once

#include <QList>
#include <QString>

struct TExpandKSM;

// The service-mode page's device information: what is known of the module attached in a session,
// as rows of a tree with a label and a value column, built from the session's snapshot and the TR
// configuration read with it.
struct TKSMInfoRow {
    QString Text;  // label (column 1); the caption of a group
    QString Value; // value (column 2); "<html>..." renders as rich text, <img src="n"> a picture
    QString Hint;
    int Image = -1;         // picture of a group row
    bool Group = false;     // a group: expanded by its flag, its children below it
    bool Expanded = true;   // for groups
    bool Separator = false; // the thin row between the top-level groups
    bool Span = false;      // the value spans both value columns
    // A bar in the label's place (RSSI, supply voltage): its value and maximum; Good colours it.
    bool Bar = false;
    int BarValue = 0;
    int BarMaximum = 0;
    bool Good = true;
    QList<TKSMInfoRow> Children;
};

// The rows in their order, with the groups' expansion from the project's flags.
QList<TKSMInfoRow> KSMDeviceInfoRows(const TExpandKSM& expand);

// The project's flag that keeps a group's expansion, by the group's caption; nullptr for others.
bool* KSMExpandFlag(TExpandKSM& expand, const QString& caption);

// The node-status picture (index into the 24-pixel images, -1 for none) and its hint.
struct TKSMNodeStatus {
    int Image = -1;
    QString Hint;
};
TKSMNodeStatus KSMNodeStatus();

// The supply voltage text of a raw code; "-" where the formula has no value.
QString KSMSupplyVoltageText(int moduleIndex, int code);
