#pragma once

#include "common/restrictreg.h"
#include "common/typemcu.h"
#include "common/typemodule.h"

#include <QList>

#include <optional>
#include <utility>

// Which source rows serve a project's OS on the PIC16LF1938 module rows.
struct TOSRowSelection {
    int RestrictReg = 0;
    int ExceptRestrictReg = 0;
    int TypeRegister = 0;
};

// The hardware tables built in code at start: MCUs, restrictions and register lists, OS versions and
// module types. The settings record holds one of these; nothing writes TypeMCU or OS afterwards.
struct THWDefinition {
    QList<TMcuType> TypeMCU;               // 5 rows, indexed by MCU code
    QList<TRestrictReg> RestrictReg;       // 6 rows
    QList<TRestrictReg> ExceptRestrictReg; // 4 rows
    QList<TTypeRegister> TypeRegister;     // 6 rows
    QList<TOS> OS;                         // 13 rows, oldest first
    QList<TTypeModule> TypeModule;         // 13 rows

    // Fills all six tables; module rows copy their source rows, so they are filled last.
    void LoadHWDefinition();

    // Sets module rows 2 to 12 to serve the project's OS (their OS index and their restriction and
    // register copies) when the project's module type has a PIC16LF1938; OS indexes outside the
    // table leave every row unchanged. Rows 0 and 1 never change.
    void ApplyProjectOS(int moduleType, int osIndex);

    // First and last OS row a module row admits in the project's OS choice.
    static std::pair<int, int> AdmittedOSRows(int moduleType);

    // The source rows that serve an OS index on the PIC16LF1938 rows; none above the last OS row.
    static std::optional<TOSRowSelection> RowsForOS(int osIndex);
};
