// Registration of the built-in function handlers: each group fills the registry's handler
// slots (Q9_CmdTable::SetHandler). RegisterAllBuiltIns runs once per process, before the first
// run starts; built-ins of groups not yet provided record a clear run-time error when called.
#pragma once

void RegisterMathBuiltIns();   // abs ... tan, random
void RegisterStringBuiltIns(); // length, substr, toUpper, toLower, char, ascii, split, join,
                               // format, sprintf
void RegisterFormatBuiltIns(); // format, sprintf (called by RegisterStringBuiltIns)
void RegisterListBuiltIns();   // listlen, hi, push, pop, shift, sublist, tail, indices, type, d
void RegisterSystemBuiltIns(); // seconds, seconds1, wait, get_char, this, this0, this1,
                               // taskName, clickURL, browserStatus
void RegisterFileBuiltIns();   // openFile, readFile, writeFile, writeFileNow, closeFile

// All of the above plus defined() and exec(); safe to call more than once.
void RegisterAllBuiltIns();
