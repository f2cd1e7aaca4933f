#pragma once
// The engine log during a fuzz run: every level on, so that the message formatting of outside
// text runs too, written into the private folder's log/ and emptied now and then.

namespace qorvfuzz {

//! Points the engine log into the private folder and writes every level.
void StartEngineLog();
//! Empties the log every few hundred inputs, so that a long run keeps it small.
void KeepEngineLogSmall();

} // namespace qorvfuzz
