#pragma once
// Texts of the data files, the pages and the roster are kept as the bytes they are
// stored as (single-byte text), so every byte survives a read and a write-back.
// Only the window converts, through toDisplay/fromDisplay (Windows-1252).
#include <QByteArray>
#include <QString>

using Text = QByteArray;

// Bytes of a data file as the window shows them (Windows-1252; the five unassigned
// bytes map to the C1 control of the same number, so any byte round-trips).
QString toDisplay(const Text &bytes);
// A text typed in the window as bytes; a character the code page cannot hold is "?".
Text fromDisplay(const QString &text);
// The characters of text that Windows-1252 cannot hold (each once, in the order they
// first appear); empty when the whole text can be stored.
QString unstorableCharacters(const QString &text);
