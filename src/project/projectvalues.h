#pragma once

#include "state/fileinprj.h"

#include <QByteArray>
#include <QStringList>

struct TORVNETMap;
struct TTerminal;
struct TTypeView;
struct TViewDataTerm;
struct TWatchView;

// Byte layouts of the structured values of the project file. Multi-byte integers are
// little-endian, strings are a signed 32-bit count of UTF-16 code units followed by UTF-16LE text,
// Booleans and enumerations one byte. Every reader checks each length against the bytes that
// remain and accepts a value only when it is exactly as long as its layout: a short, overlong or
// out-of-range value gives false and leaves the target unchanged.

// One entry of a file list. Entries of the HEX list carry ProcType after FileType. RelPath is
// stored as the entry holds it; AbsPath, ArchivePath and Exists are not stored.
QByteArray EncodeFileEntry(const TFileInPrj& entry, bool hexList);
bool DecodeFileEntry(const QByteArray& bytes, bool hexList, TFileInPrj& entry);

// "DataView": the network table's 20 columns, the sort column and the sort direction (122 bytes).
QByteArray EncodeDataView(const TORVNETMap& map);
bool DecodeDataView(const QByteArray& bytes, TORVNETMap& map);

// "DataTerm": the terminal-log columns of the three modes, the view flags, the edit forms and the
// packet inspector's options (269 bytes).
QByteArray EncodeDataTerm(const TViewDataTerm& view, const TTerminal& terminal);
bool DecodeDataTerm(const QByteArray& bytes, TViewDataTerm& view, TTerminal& terminal);

// "Watch1" to "Watch4": one watch window with its columns and items. A name longer than 30
// characters reads as its first 30.
QByteArray EncodeWatchView(const TWatchView& watch);
bool DecodeWatchView(const QByteArray& bytes, TWatchView& watch);

// "WatchPre": Size, Format, Signed, ByteOrder of the default watch form (4 bytes).
QByteArray EncodeWatchPre(const TTypeView& view);
bool DecodeWatchPre(const QByteArray& bytes, TTypeView& view);

// Text lists: each line in ANSI followed by CR LF, no byte-order mark; an empty list is empty.
QByteArray EncodeTextList(const QStringList& lines);
QStringList DecodeTextList(const QByteArray& bytes);
// A text split at CR LF, LF or CR; text after the last line break is one more line.
QStringList SplitLineBreaks(const QString& text);
