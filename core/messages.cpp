/*
 * Looks up the program's fixed message texts, fills in their values, and ends the process when the
 * program finds an error of its own. A text is found by language, category and key in one constant
 * table. FormatMsg passes the text found there to FormatTextV, the printf-style formatter that
 * FormatText and InternalError use as well, so the catalogue texts are format strings and their
 * placeholders set which arguments a caller must pass. InternalError hands its finished text to a
 * replaceable hook and then leaves the process without returning. That hook is the one piece of
 * state here that changes while the program runs; lookups and formatting keep nothing between
 * calls.
 */
#include "core/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace q9 {

namespace {

// The catalogue, in declaration order, ending with the Lang 1 marker: the "ETR" keys, then
// "ETC", then "EDI". Texts are the system's own sentences. Users and help pages quote them, so
// a text changes only where it was plainly wrong (a typing error, a file type that cannot be
// opened, a tool that is not used), keeping its key and its meaning. Entries marked "wording
// ours" had no fixed sentence; most of them are keys that no code raises today. One entry per
// line, so that a text can be checked at a glance (hence no automatic formatting here).
// clang-format off
const MsgEntry kCatalogue[] = {
    // "ETR": run-time errors and texts of the interpreter.
    {0, MSG_ETR, "ASCIIa", "the argument of ascii() must be a string with exactly one character"},
    {0, MSG_ETR, "aaBI", "an associative array '%s' has a list as an index.  Only a string or a number can be used as an index"},
    {0, MSG_ETR, "aaBN", "an associative array '%s' has an associative array as an index.  Only a string or a number can be used as an index"},
    {0, MSG_ETR, "arcFN", "illegal file name \"%s\": a program played from a .Q9A archive reads only the files of its archive and writes only files of its own, named without a folder (e.g. \"scores.txt\")"}, // wording ours: an archive's program names a file outside its sandbox
    {0, MSG_ETR, "badEq", "could not understand \"%s=...\""},
    {0, MSG_ETR, "biNCNVS", "%s() cannot be called when the pen is attached to a sprite.  The pen must be attached to a canvas"},
    {0, MSG_ETR, "bigNum", "the number %g, used on the right side of an argument, is too big.  Use a smaller number in the range -1e97..1e97"},
    {0, MSG_ETR, "bmpBF", "file \"%s\" has an illegal format (it is not a BMP file)"},
    {0, MSG_ETR, "bmpNF", "BMP file \"%s\" does not exist"},
    {0, MSG_ETR, "bmpNL", "BMP file \"%s\" has no meaningful data"},
    {0, MSG_ETR, "bmpRE", "I/O errors while reading BMP File \"%s\""},
    {0, MSG_ETR, "bmpSR8", "Sorry, but right now Q9 can read only BMP files with depth >= 16.  Re-save the file with depth > 8"},
    {0, MSG_ETR, "charA", "the argument of char() must be between 0 and 255"},
    {0, MSG_ETR, "clrISC", "the Color statement is illegal when the current pen is attached to a sprite"},
    {0, MSG_ETR, "cnvsEq", "all the arguments except the first in the Canvas statement must be of the form name=value, e.g. delete=1"},
    {0, MSG_ETR, "cnvsLck", "the requested Canvas at Z=%g is attached to a pen, and thus cannot be deleted"},
    {0, MSG_ETR, "cnvsNon", "the requested Canvas at Z=%g does not exist"},
    {0, MSG_ETR, "cnvsOPN", "the Canvas at Z=%g is already attached to another active pen, in another process"},
    {0, MSG_ETR, "definedA", "illegal parameter to the defined() function.  Use only a single variable, e.g. defined(A)"},
    {0, MSG_ETR, "div0", "division by zero"},
    {0, MSG_ETR, "emptyL", "the argument to %s() is an empty list.  The function can only work on lists of one or more elements"},
    {0, MSG_ETR, "fcallBI", "argument form \"*%s\" denotes indirection (call by name).  The only legal use of this form is in the argument list of a Function statement"},
    {0, MSG_ETR, "fileHT", "a file handle argument must be a simple variable, an element of an associative array, or an element of a list.  It cannot be anything else."},
    {0, MSG_ETR, "fileIOE", "file i/o error occurred; the requested operation could not be completed."},
    {0, MSG_ETR, "fileFull", "the disk is full -- the text could not be written to the file.  Make room on the disk and run the program again."}, // wording ours
    {0, MSG_ETR, "fillCnl", "The fill pattern in the FILL statement must be specified by an array (list of lists).  However, element[%d] of the list is not a list"},
    {0, MSG_ETR, "fillBRow", "The array specifying the fill pattern in the FILL statement has %d rows.  The number of rows must be 1, 2, 4 or 8"},
    {0, MSG_ETR, "fillBCol", "Illegal fill pattern specification in the FILL statement: element[%d] of the list has an illegal number of elements.  It must have 1, 2, 4 or 8 numbers"},
    {0, MSG_ETR, "fillNan", "Fill cannot be used when the pen is not attached to a canvas"},
    {0, MSG_ETR, "fillNer", "Illegal fill pattern specification in the FILL statement: the number of elements in the element[0] and element[%d] are different"},
    {0, MSG_ETR, "fillNnum", "Illegal fill pattern specification in the FILL statement: one of the elements of element[%d] is neither a number nor a string"},
    {0, MSG_ETR, "fillNpat", "When FILL has %d arguments, the last argument must be an array (list of lists)"},
    {0, MSG_ETR, "fillNrt", "Cannot return from a function while executing a Fill statement"},
    {0, MSG_ETR, "fillNst", "Fill cannot be nested; you have to finish one Fill before starting another"},
    {0, MSG_ETR, "formA2", "the values given to format() or sprintf() must be numbers or strings"}, // wording ours
    {0, MSG_ETR, "formatMA", "sorry, this version of Q9 cannot handle more than %d arguments to the format() or sprintf() built-in functions."},
    {0, MSG_ETR, "formatSA", "the format specification in format() or sprintf() requires more arguments than the %d that were provided."},
    {0, MSG_ETR, "formatSI", "illegal '%s' format specification in format() or sprintf()"},
    {0, MSG_ETR, "funcANM", "function \"%s\" was called with more parameters than are defined in the Function statement"},
    {0, MSG_ETR, "funcBIC", "variable %s cannot be evaluated as a name of a function -- it is either undefined, or is not a number or a string"},
    {0, MSG_ETR, "funcIIND", "the function's argument \"*%s\" cannot be bound to a corresponding parameter in the function's call: either the parameter is missing, or it is not a simple variable"},
    {0, MSG_ETR, "funcGIND", "the function's argument \"*%s\" cannot be bound to a corresponding parameter in the function's call because the parameter is a global or common variable.  Only task-local variables can be passed as indirect"},
    {0, MSG_ETR, "funcNI", "argument *'%s' of function '%s' is an indirect argument, and thus must have a corresponding argument in the call.  But it doesn't"},
    {0, MSG_ETR, "gifBF", "file \"%s\" has an illegal format (it is not a GIF file)"},
    {0, MSG_ETR, "gifNF", "GIF file \"%s\" does not exist"},
    {0, MSG_ETR, "gifNL", "GIF file \"%s\" has no meaningful data"},
    {0, MSG_ETR, "gifRE", "I/O errors while reading GIF File \"%s\""},
    {0, MSG_ETR, "iErr", "Internal Q9 Error"},
    {0, MSG_ETR, "illegFH", "illegal file handle -- perhaps the associated file is closed, or maybe the file handle was modified since it was set by openFile()"},
    {0, MSG_ETR, "illegOp", "an operator in this expression cannot be understood in this context"},
    {0, MSG_ETR, "illegASGN", "an assignment operator (=) cannot be understood in this context.  Perhaps you meant to use the equality op (==)?"},
    {0, MSG_ETR, "illegTr", "Illegal transparency=%g.  Legal values are between 0 and 1"},
    {0, MSG_ETR, "illgRGB", "the list at the right-hand side of \"%s=\" contains a number which is less than 0 or greater than 1"},
    {0, MSG_ETR, "impESP", "Too many arguments -- when importing .WAV or .TXT files, only two arguments are needed"},
    {0, MSG_ETR, "impEq", "the Import statement requires arguments of the form name=value, e.g. dir=100"},
    {0, MSG_ETR, "impFNE", "illegal file name \"%s\" in Import: the name has no extension"},
    {0, MSG_ETR, "impIF", "do not know how to handle file extension \"%s\""},
    {0, MSG_ETR, "impNV", "when importing TXT files, the first argument of the IMPORT statement must be a simple variable e.g., txtList"},
    {0, MSG_ETR, "isArena", "the requested Canvas operation (Z=%g) cannot be applied to an arena"},
    {0, MSG_ETR, "isCanvas", "Cannot move a sprite on a canvas (Z=%g)"},
    {0, MSG_ETR, "join2", "element [%d] in the list (the second argument of join()) is neither a string nor a number. "},
    {0, MSG_ETR, "listBA", "a list '%s' has an associative array as an index.  Only a string or a number can be used as an index"},
    {0, MSG_ETR, "listBI", "a list '%s' has a list as an index.  Only a string or a number can be used as an index"},
    {0, MSG_ETR, "listNI", "the index of list '%s' is either too big (greater than 16777216) or is negative"},
    {0, MSG_ETR, "ltrlL", "the argument to %s() is a literal list.  The function can only work on a list stored in a variable"},
    {0, MSG_ETR, "negSqrt", "negative argument to the sqrt function"},
    {0, MSG_ETR, "noCS", "nothing to move: the pen is not attached to a canvas, nor is it attached to a sprite"},
    {0, MSG_ETR, "noMem", "Q9 ran out of memory.  This typically happens when a list, an associative array or a string grows without end"}, // wording ours
    {0, MSG_ETR, "sysLib", "Q9 cannot carry out this statement: the library %s, which it needs, could not be loaded.  Install it, or install Q9 again"}, // wording ours: a library opened when first needed (drawing, text, GIF files) is missing
    {0, MSG_ETR, "noGModel", "The graphic model \"%s\" is undefined"},
    {0, MSG_ETR, "noSprite", "Sprite \"%s\" is not defined"},
    {0, MSG_ETR, "openF1", "illegal second parameter \"%s\" in openFile(): missing file name."},
    {0, MSG_ETR, "openF2", "illegal second parameter \"%s\" in openFile(): only \">\", \">>\" and \"<\" can be used."},
    {0, MSG_ETR, "openF3", "illegal parameters in openFile(): the first must be a file name and the second one of \">\", \">>\" or \"<\""}, // wording ours
    {0, MSG_ETR, "penBN", "illegal pen name in the name= argument of the Pen statement.  The name must be a string or a number"}, // wording ours
    {0, MSG_ETR, "penCAS", "Canvas-related arguments and Sprite-related arguments are mixed in the same Pen statement.  Use either Canvas or Sprite arguments, but not both."},
    {0, MSG_ETR, "penCNN1", "the Canvas argument, if used, must be the first argument, or the second after Name="},
    {0, MSG_ETR, "penEq", "the Pen statement requires arguments of the form name=value, e.g. speed=100"},
    {0, MSG_ETR, "penFND", "illegal value \"%s\" assigned to the %s argument of the PEN statement.  The value must be a name (string) of a Q9 function"},
    {0, MSG_ETR, "penFND2", "illegal value \"%s\" in the first element of the list assigned to the %s argument of the PEN statement.  The value must be a name (string) of a Q9 function"},
    {0, MSG_ETR, "penFNDA", "The function \"%s\", whose name is assigned to the boundary argument of the PEN statement, is defined with %s parameters.  It must have either one or two."},
    {0, MSG_ETR, "penFNDM", "The function \"%s\", whose name is assigned to the mouse argument of the PEN statement, is defined with %s parameters.  It must have either two or three."},
    {0, MSG_ETR, "penFNDS", "The function \"%s\", whose name is assigned to the collision argument of the PEN statement, is defined with %s parameters.  It must have between one and three."},
    {0, MSG_ETR, "penML2", "The list assigned to the mouse argument of PEN must have either zero or 2 elements"},
    {0, MSG_ETR, "penME1E", "The first element in the list assigned to mouse= must be a name of a function to handle the mouse events"},
    {0, MSG_ETR, "penME2E", "The second element in the list assigned to mouse= must be an integer number between 1 and 7"},
    {0, MSG_ETR, "penNM1", "the 'name' argument, if used, must be the first argument in the Pen statement"},
    {0, MSG_ETR, "penNMF", "the name= or copy= optional arguments cannot be used while defining a picture or doing a Fill"},
    {0, MSG_ETR, "penRDI", "the pen's radius parameter must be greater than or equal to zero"},
    {0, MSG_ETR, "penSAS", "the pen has sprite-related arguments, but no sprite is attached to it (and actually no canvas as well)"},
    {0, MSG_ETR, "penSF", "the sFactor argument, if used, must be greater than or equal to 0.  A value of 0 means that the factor is disabled."},
    {0, MSG_ETR, "penSNLI", "illegal (non-string and non-double) element in the list at the right-hand-side of sprite="},
    {0, MSG_ETR, "penSNU", "the list at the right-hand-side of sprite= contains two \"%s\" sprites.  No duplications are allowed in the list"},
    {0, MSG_ETR, "penSNN1", "the Sprite argument, if used, must be the first argument, or the second after Name="},
    {0, MSG_ETR, "penWiS", "pen \"%s\" is attached to a sprite.  It must be attached to a canvas for WIDTH"},
    {0, MSG_ETR, "picEq", "the optional second and third arguments in the Picture statement must be of the form name=value, e.g. dir=100"},
    {0, MSG_ETR, "picFl", "cannot define a Picture while in Fill"},
    {0, MSG_ETR, "picNst", "a Picture statement cannot be nested inside another Picture definition"},
    {0, MSG_ETR, "prtNC", "the Print statement can be used only when the pen is drawing on a canvas.  The Print statement cannot be used when the pen is attached to a sprite"},
    {0, MSG_ETR, "scalW2", "the scale argument of the %s statement must be assigned a list of two numbers, each in the range -1..1"},
    {0, MSG_ETR, "sinA", "the argument of %s() must be between -1 and 1"},
    {0, MSG_ETR, "sndSA", "the Sound statement's second argument, if used, must be either 1 (wait) or 0 (no wait)."},
    {0, MSG_ETR, "sndNE", "sound \"%s\" does not exist."},
    {0, MSG_ETR, "sprtALS", "Illegal %s time specification: this is the second timing specification in the same Sprite statement.  At most one is allowed"},
    {0, MSG_ETR, "sprtBCT", "Illegal %s time specification.  The value must be greater than 0."},
    {0, MSG_ETR, "sprtBFN", "illegal freeze=%.g.  The freeze number must be an integer greater than or equal to -2"},
    {0, MSG_ETR, "sprtEq", "all the arguments except the first in the Sprite statement must be of the form name=value, e.g. dir=100"},
    {0, MSG_ETR, "sprtErr", "Cannot define a sprite"},
    {0, MSG_ETR, "sprtFl", "cannot define a Sprite while in Fill"},
    {0, MSG_ETR, "sprtNGM", "Sprite \"%s\" is defined for the first time -- it must have a picture= argument"},
    {0, MSG_ETR, "sprtNDA", "the sprite cannot be deleted because it is attached to pen \"%s\".  Before deleting a sprite, make sure it is not attached to any pen"},
    {0, MSG_ETR, "sprtPc", "cannot define a Sprite while in Picture definition"},
    {0, MSG_ETR, "stmpBFN", "illegal frame=%.g.  The frame number must be an integer greater than or equal to 0"},
    {0, MSG_ETR, "stmpEq", "all the arguments except the first in the STAMP statement must be of the form name=value, e.g. frame=1"},
    {0, MSG_ETR, "stmpNC", "cannot use STAMP when the pen is not attached to a canvas"},
    {0, MSG_ETR, "sublist2", "the second argument of sublist() must be a number"}, // wording ours
    {0, MSG_ETR, "sublist3", "the third argument of sublist() must be a number"}, // wording ours
    {0, MSG_ETR, "substrA", "substr's second and third arguments must not be negative"},
    {0, MSG_ETR, "taskFu", "the second argument of the TASK statement must be a function call e.g., T(1).  It cannot be any other expression, and cannot be a built-in function call."},
    {0, MSG_ETR, "taskFuI", "you cannot use an indirect function call in the TASK statement.  If you really need to do so, use exec()"},
    {0, MSG_ETR, "taskFuB", "the second argument of TASK must be a call to a user function.  It cannot be a call to a built-in function."},
    {0, MSG_ETR, "taskMax", "Task \"%s\" cannot be started: %d tasks are already running, the most one program may run at once"}, // wording ours
    {0, MSG_ETR, "taskThrd", "Task \"%s\" cannot be started: the system could not create a thread for it (it has too many threads, or too little memory)"}, // wording ours
    {0, MSG_ETR, "taskMN", "A task named \"%s\" is already running, and thus the name cannot be used for the new task"},
    {0, MSG_ETR, "taskNEQ", "Function %s, used in the TASK statement, was defined with one or more equated (e.g., A=B) arguments.  This is illegal -- functions used in a TASK statement must not have equated arguments."},
    {0, MSG_ETR, "taskNIND", "Function %s, used in the TASK statement, was defined with one or more indirect arguments.  This is illegal -- functions used in a TASK statement must not have indirect arguments."},
    {0, MSG_ETR, "textEq", "the Text statement requires arguments of the form name=value, e.g. size=10"},
    {0, MSG_ETR, "textFt1", "the font parameter cannot be numeric, and cannot be an empty list []"},
    {0, MSG_ETR, "textFt2", "errors related to font name \"%s\".   Either the font does not exist, or the requested size/style cannot be created"},
    {0, MSG_ETR, "textFt3", "Element [%d] in the list on the right hand side of FONT= is not a string.  All the elements must be strings."},
    {0, MSG_ETR, "textNC", "the Text parameters can only be modified when the pen is drawing on a canvas.  The Text statement cannot be used when the pen is attached to a sprite"},
    {0, MSG_ETR, "textSz", "illegal size=%.0f; must be greater than 5"},
    {0, MSG_ETR, "typeA", "illegal argument in type() -- the argument should be a simple variable (e.g. X), or a list/array element (e.g. L[2] or A{\"z\"})"},
    {0, MSG_ETR, "txtNF", "TXT File \"%s\" does not exist, or cannot be opened"},
    {0, MSG_ETR, "txtRE", "I/O errors while reading TXT File \"%s\""},
    {0, MSG_ETR, "undefF", "function %s was never defined"},
    {0, MSG_ETR, "varCU", "common variable :%s is undefined -- it was never assigned a value"},
    {0, MSG_ETR, "varGU", "global variable ::%s is undefined -- it was never assigned a value"},
    {0, MSG_ETR, "varLU", "variable '%s' is undefined -- it was never assigned a value"},
    {0, MSG_ETR, "varCLU", "an element of a common list is undefined -- it was never assigned a value.  Check the value of the index in [..]"},
    {0, MSG_ETR, "varLLU", "an element of a list is undefined -- it was never assigned a value.  Check the value of the index in [..]"},
    {0, MSG_ETR, "varGLU", "an element of a global list is undefined -- it was never assigned a value.  Check the value of the index in [..]"},
    {0, MSG_ETR, "varCAU", "an element of a common associative array is undefined -- it was never assigned a value.  Check the value of the index in {..}"},
    {0, MSG_ETR, "varLAU", "an element of an associative array is undefined -- it was never assigned a value.  Check the value of the index in {..}"},
    {0, MSG_ETR, "varGAU", "an element of a global associative array is undefined -- it was never assigned a value.  Check the value of the index in {..}"},
    {0, MSG_ETR, "wantL2", "the list at the right-hand side of \"%s=\" does not have two elements"}, // wording ours
    {0, MSG_ETR, "wantL3", "the list at the right-hand side of \"%s=\" does not have three elements"},
    {0, MSG_ETR, "wantLD", "the list at the right-hand side of \"%s=\" has an element which is neither numeric nor a string"},
    {0, MSG_ETR, "wantLst", "a list is needed at the right-hand side of \"%s=\""},
    {0, MSG_ETR, "wantP", "the single-argument version of this statement should have a list of two numbers [x,y] as the first argument"},
    {0, MSG_ETR, "wavNF", "WAV File \"%s\" does not exist"},
    {0, MSG_ETR, "wavNL", "WAV File \"%s\" has no meaningful data"},
    {0, MSG_ETR, "wavRE", "I/O errors while reading WAV File \"%s\""},
    {0, MSG_ETR, "whileEx", "The error was detected while executing code in exec():\n%s"},
    {0, MSG_ETR, "numInf", "%s cannot use the number %g: only finite numbers can be used here"}, // wording ours
    {0, MSG_ETR, "10", "the statement could not be completed (run-time error 10)"}, // wording ours
    {0, MSG_ETR, "12", "the animation's speed or duration parameters must be greater than zero "},
    {0, MSG_ETR, "15", "the statement could not be completed (run-time error 15)"}, // wording ours
    {0, MSG_ETR, "16", "the statement could not be completed (run-time error 16)"}, // wording ours
    {0, MSG_ETR, "17", "the statement could not be completed (run-time error 17)"}, // wording ours
    {0, MSG_ETR, "18", "the statement could not be completed (run-time error 18)"}, // wording ours
    {0, MSG_ETR, "2", "the %s statement cannot be carried out here: this runner does not support it yet"}, // wording ours: a statement whose executor is not installed
    {0, MSG_ETR, "20", "the statement could not be completed (run-time error 20)"}, // wording ours
    {0, MSG_ETR, "21", "the statement could not be completed (run-time error 21)"}, // wording ours
    {0, MSG_ETR, "25", "if you use four arguments in a Repeat statement, then the first argument must be a name of a variable.  For example,\n   Repeat i, 0, 100, 2"},
    {0, MSG_ETR, "26", "the statement could not be completed (run-time error 26)"}, // wording ours
    {0, MSG_ETR, "27", "Repeat's step size cannot be zero"},
    {0, MSG_ETR, "28", "(obsolete msg)"},
    {0, MSG_ETR, "29", "the statement could not be completed (run-time error 29)"}, // wording ours
    {0, MSG_ETR, "3", "the statement could not be completed (run-time error 3)"}, // wording ours
    {0, MSG_ETR, "31", "the statement could not be completed (run-time error 31)"}, // wording ours
    {0, MSG_ETR, "35", "an Else or ElsIf statement has no corresponding If"},
    {0, MSG_ETR, "37", "the function call could not be completed, because of a %s"},
    {0, MSG_ETR, "4", "there is some illegal stuff to the right of the \"=\" sign"},
    {0, MSG_ETR, "40", "the statement could not be completed (run-time error 40)"}, // wording ours
    {0, MSG_ETR, "45", "the circle's radius is too small"},
    {0, MSG_ETR, "46", "Repeat loop limit (%ld iterations) was reached.  The limit can be modified, or removed, from the Preferences command in the File menu"},
    {0, MSG_ETR, "48", "the Pause argument must be positive"},
    {0, MSG_ETR, "5", "a comma is illegal in this context"},
    {0, MSG_ETR, "50", "the statement could not be completed (run-time error 50)"}, // wording ours
    {0, MSG_ETR, "51", "the statement could not be completed (run-time error 51)"}, // wording ours
    {0, MSG_ETR, "52", "the statement could not be completed (run-time error 52)"}, // wording ours
    {0, MSG_ETR, "53", "the statement could not be completed (run-time error 53)"}, // wording ours
    {0, MSG_ETR, "55", "call nesting limit (%ld nested calls) was reached when %s() was called.  The limit can be modified, or removed, from the Preferences command in the File menu"},
    {0, MSG_ETR, "56", "the statement could not be completed (run-time error 56)"}, // wording ours
    {0, MSG_ETR, "58", "the statement could not be completed (run-time error 58)"}, // wording ours
    {0, MSG_ETR, "59", "the statement could not be completed (run-time error 59)"}, // wording ours
    {0, MSG_ETR, "68", "Q9 ran out of stack space.  This typically happens when function call nesting (currently at %d levels) is too deep"},
    {0, MSG_ETR, "7", "the statement could not be completed (run-time error 7)"}, // wording ours
    {0, MSG_ETR, "70", "a list cannot appear in any expression other than list concatenation (e.g. 'List1 . List2')"},
    {0, MSG_ETR, "74", "an associative array cannot appear in an expression that has any operators"},
    {0, MSG_ETR, "78", "a BREAK statement must be inside a REPEAT or WHILE loop -- it has no meaning outside a loop"},
    {0, MSG_ETR, "79", "the first parameter of the built-in function %s() should be a list"},
    {0, MSG_ETR, "80", "the first parameter of the built-in function %s() should be an associative array"},
    {0, MSG_ETR, "86", "a color can be specified either by three R,G,B numeric arguments, or by a list with three R,G,B elements"},
    {0, MSG_ETR, "87", "the specified list has %d elements;  expecting a list with three R,G,B elements"},
    {0, MSG_ETR, "88", "the R,G,B colors must each be specified by a number in the range 0 to 1"},
    {0, MSG_ETR, "89", "element [%d] of the list cannot be evaluated to a number"},
    {0, MSG_ETR, "9", "the statement could not be completed (run-time error 9)"}, // wording ours
    {0, MSG_ETR, "90", "the statement could not be completed (run-time error 90)"}, // wording ours
    {0, MSG_ETR, "91", "the statement could not be completed (run-time error 91)"}, // wording ours
    {0, MSG_ETR, "92", "the statement could not be completed (run-time error 92)"}, // wording ours
    {0, MSG_ETR, "93", "the statement could not be completed (run-time error 93)"}, // wording ours
    {0, MSG_ETR, "95", "the statement could not be completed (run-time error 95)"}, // wording ours
    {0, MSG_ETR, "96", "the statement could not be completed (run-time error 96)"}, // wording ours
    {0, MSG_ETR, "97", "the statement could not be completed (run-time error 97)"}, // wording ours
    // "ETC": compile errors of the statement compiler, the parser, the compile driver and
    // library loading.
    {0, MSG_ETC, "badASSG", "cannot understand the statement.  If it's an assignment statement, the assignment can only be to a variable, to a list element or to an associative array element"},
    {0, MSG_ETC, "bifBA", "The built-in function '%s' requires %d parameters, but you specified %d."},
    {0, MSG_ETC, "giveUP", "could not make sense of the line"},
    {0, MSG_ETC, "illegC", "the common variable prefix (:) is illegal here.  Use it only in front of a simple variable (e.g., :X), an associative array element (e.g., :A{x}), or a list element (e.g., :L[2])"},
    {0, MSG_ETC, "illegD", "illegal use of $ in an expression -- use it only in front of function calls, e.g., $x()"},
    {0, MSG_ETC, "illegG", "the global variable prefix (::) is illegal here.  Use it only in front of a simple variable (e.g., ::X), an associative array element (e.g., ::A{x}), or a list element (e.g., ::L[2])"},
    {0, MSG_ETC, "libODir", "A LIBRARY file must be in the same directory as the Q9 program using it.\n\nIf you want to use a library file from another directory, you can make\na link to it and store the link in this file's directory, then use the link's name\nin the LIBRARY argument."},
    {0, MSG_ETC, "mustBCm", "A compound statement must have at least one following statement which is indented to the right relative to it. \n\nBAD:                      GOOD:\n  IF z>0                    IF z>0\n  PRINT \"done\"                  PRINT \"done\""},
    {0, MSG_ETC, "cmntNC", "a comment started with /* but was not closed by a matching */"},
    {0, MSG_ETC, "quote1", "a string starts with a double-quote, but does not end with one."},
    {0, MSG_ETC, "didYouMn", "Did you mean %s?"}, // wording ours: the name a mistyped word most likely stands for
    {0, MSG_ETC, "progBig", "the program has more than %d statements, more than Q9 compiles in one program.  Move some of its functions into a library (see the LIBRARY statement)"}, // wording ours
    {0, MSG_ETC, "noMem", "Q9 ran out of memory while compiling this statement.  Close other programs, or compile a smaller program"}, // wording ours
    {0, MSG_ETC, "nulChar", "the line holds a NUL character (code 0), which cannot be part of a program.  Remove it"}, // wording ours
    {0, MSG_ETC, "11", "Illegal argument in the Function declaration.  All arguments must be names of variables (e.g. \"X\"), or indirect names (e.g. \"*X\") -- they must not have operators (e.g. \"X+1\") and must not be constants (e.g. \"12\")..."},
    {0, MSG_ETC, "12", "A Library command cannot be a part of a function..."},
    {0, MSG_ETC, "13", "A new Function cannot start inside another Function..."},
    {0, MSG_ETC, "14", "Illegal argument to the LOCAL statement.  The only acceptable arguments are simple variables (e.g. X), or assignments to simple variables (e.g. X=1)."},
    {0, MSG_ETC, "15", "cannot handle this  LONG  line"},
    {0, MSG_ETC, "17", "could not compile the line (compile error 17)"}, // wording ours
    {0, MSG_ETC, "18", "Did you mean \"%s\", or \"%s\", or maybe something else?"},
    {0, MSG_ETC, "19", "cannot understand \"%s\"."},
    {0, MSG_ETC, "2", "a LOCAL statement must specify at least one local variable"},
    {0, MSG_ETC, "20", "the \"%s\" command cannot have %d arguments."},
    {0, MSG_ETC, "23", "the number is FAR too long."},
    {0, MSG_ETC, "25", "could not understand the line"},
    {0, MSG_ETC, "26", "could not compile the line (compile error 26)"}, // wording ours
    {0, MSG_ETC, "27", "could not compile the line (compile error 27)"}, // wording ours
    {0, MSG_ETC, "nprnR0", "a '(' has no matching ')'"},
    {0, MSG_ETC, "nprnR1", "a ')' has no corresponding '('"},
    {0, MSG_ETC, "3", "The Library file does not exist."},
    {0, MSG_ETC, "30", "could not compile the line (compile error 30)"}, // wording ours
    {0, MSG_ETC, "nprnS0", "a '[' has no matching ']'"},
    {0, MSG_ETC, "32", "could not compile the line (compile error 32)"}, // wording ours
    {0, MSG_ETC, "nprnS1", "a ']' has no corresponding '['"},
    {0, MSG_ETC, "34", "could not compile the line (compile error 34)"}, // wording ours
    {0, MSG_ETC, "35", "the expression is too mind boggling for Q9."},
    {0, MSG_ETC, "36", "could not compile the line (compile error 36)"}, // wording ours
    {0, MSG_ETC, "38", "bad argument: an operator is missing (e.g. \"1 2\" instead of \"1+2\" etc.)."},
    {0, MSG_ETC, "39", "bad argument: an operand is missing (e.g. \"1 *\" instead of \"1 * 8\" etc.)"},
    {0, MSG_ETC, "libBTK", "The LIBRARY statement must have a literal string argument (i.e., in quotes)"},
    {0, MSG_ETC, "40", "a \"%s\" statement is a compound statement, and it cannot be on the same line as another compound statement.  Put it in a separate line."},
    {0, MSG_ETC, "41", "too many continuation lines -- %d is the limit, and it seems reasonable enough..."},
    {0, MSG_ETC, "42", "cannot understand \"%s\" -- looks like a number with too many decimal points..."},
    {0, MSG_ETC, "43", "cannot understand \"%s\" -- looks like a number with a decimal point in the exponent.  The exponent must not have a decimal point."},
    {0, MSG_ETC, "44", "cannot understand \"%s\" -- looks like a number with too many 'E' characters ..."},
    {0, MSG_ETC, "45", "the number \"%s\" ends with a letter"},
    {0, MSG_ETC, "nprnC1", "a '}' has no corresponding '{'"},
    {0, MSG_ETC, "47", "could not compile the line (compile error 47)"}, // wording ours
    {0, MSG_ETC, "nprnC0", "a '{' has no corresponding '}'"},
    {0, MSG_ETC, "49", "could not compile the line (compile error 49)"}, // wording ours
    {0, MSG_ETC, "5", "The library has errors.  Open the file and Run it to see what's wrong."},
    {0, MSG_ETC, "50", "there is an odd number of '|' characters in the string.  The number must be even (or zero).  If you want to use literal '|', precede them with '\\'"},
    {0, MSG_ETC, "51", "there are too many '|' characters in the string serving as expression evaluators.  If you want to use literal '|', precede them with '\\'"},
    {0, MSG_ETC, "52", "there is an extra comma, or missing stuff between commas.  For example, 'GOTO ,2,3' has something missing before the comma, and 'GOTO 1,,2,3' has an extra comma"},
    {0, MSG_ETC, "53", "a list element index cannot be null -- put something inside the square braces"},
    {0, MSG_ETC, "54", "an associative array index cannot be null -- put something inside the curly braces"},
    {0, MSG_ETC, "56", "illegal comma in an index of an associative array element.  The index should be a single expression"},
    {0, MSG_ETC, "57", "illegal use of curly braces '{' and '}'.  Curly braces can only be used as an index into an associative array"},
    {0, MSG_ETC, "58", "illegal use of a comma"},
    {0, MSG_ETC, "59", "illegal use of parentheses after a list element of an associative array element"},
    {0, MSG_ETC, "6", "The library has non-function stuff.  A library file can have only function definitions and Library statements."},
    {0, MSG_ETC, "60", "cannot understand \"%s\" -- looks like a number in scientific notation but without an exponent"},
    {0, MSG_ETC, "61", "you cannot re-define a built-in function.  Use a different name (or maybe, by luck, the built-in function does what you want...)"},
    {0, MSG_ETC, "62", "this statement contains a division by zero (e.g. A/(6-2*3))"},
    {0, MSG_ETC, "7", ""},
    {0, MSG_ETC, "8", "The library \"%s\" includes itself, directly or through other libraries.  A library cannot be loaded while it is being loaded."}, // wording ours: raised for a library that includes itself
    {0, MSG_ETC, "9", "Illegal Function declaration -- the argument list is missing.  For example, the following are legal Function declarations:\n\n   Function myFunc(size)\n\n   Function anotherFunc()"},
    // "EDI": texts of the development environment.
    {0, MSG_EDI, "adrawMenu", "Q9 Statements: Advanced Drawing"},
    {0, MSG_EDI, "bdrawMenu", "Q9 Statements: Basic Drawing"},
    {0, MSG_EDI, "ioMenu", "Q9 Built-In Functions: Input and Output"},
    {0, MSG_EDI, "listMenu", "Q9 Built-In Functions: Lists"},
    {0, MSG_EDI, "mathMenu", "Q9 Built-In Functions: Math"},
    {0, MSG_EDI, "miscMenu", "Q9 Built-In Functions: Miscellaneous"},
    {0, MSG_EDI, "otherMenu", "Q9 Statements: Miscellaneous"},
    {0, MSG_EDI, "pStateMenu", "pen state"},
    {0, MSG_EDI, "progMenu", "Q9 Statements: Program Control"},
    {0, MSG_EDI, "stateMenu", "Q9 Built-In Functions: State"},
    {0, MSG_EDI, "strMenu", "Q9 Built-In Functions: Strings"},
    {0, MSG_EDI, "tStateMenu", "text (font etc.) state"},
    {0, MSG_EDI, "varMenu", "Q9 Built-In Functions: Variables"},
    {0, MSG_EDI, "nomodRO", "The file is read-only and therefore cannot be modified.  To edit the file, close this window, modify the file's read-only property, and re-open it."},
    {0, MSG_EDI, "nomodLR", "Cannot modify the file while a Q9 program is running (or paused), because it might create an inconsistency between the file and the running program.  To edit it, stop all programs."},
    {0, MSG_EDI, "htmlSave", "Cannot create an HTML of an un-saved buffer.  Please save the file and then write the HTML."},
    {0, MSG_EDI, "htmlSErr", "I/O error while writing the HTML file.  Perhaps the disk is full, or the file is read-protected."},
    {0, MSG_EDI, "htmlSFull", "The disk is full, so the HTML file could not be written.  An older file of that name was left as it was."}, // wording ours
    {0, MSG_EDI, "htmlSelf", "Cannot write the HTML file over its own program \"%s\".  Please choose another name for the HTML file."}, // wording ours
    {0, MSG_EDI, "pubSave", "Cannot publish an un-saved buffer.  Please save the file and then publish the file."},
    {0, MSG_EDI, "pubCSave", "The .Q9 file needs to be saved before publishing it.  Q9 tried to save it, but failed."},
    {0, MSG_EDI, "pubLWZ", "Cannot create the archive: the ZIP archive tool could not be found."}, // wording ours
    {0, MSG_EDI, "pubLWZnwz", "Cannot create the archive: no ZIP archive tool is installed."}, // wording ours
    {0, MSG_EDI, "pubLWZbc", "Cannot create the archive: the ZIP archive tool could not be started."}, // wording ours
    {0, MSG_EDI, "pubMNUTQ1", "Quick Publish -> %s"},
    {0, MSG_EDI, "pubMNUTQ2I", "Quick Publish with an HTML page"}, // wording ours
    {0, MSG_EDI, "pubMNUTQ2N", "Quick Publish without an HTML page"}, // wording ours
    {0, MSG_EDI, "pubMNUTQ2B", "Quick Publish -> %s and %s"},
    {0, MSG_EDI, "pubMNUTG", "Publish %s..."},
    {0, MSG_EDI, "pubMNUTQS", "Quick Publish: must Save first"},
    {0, MSG_EDI, "pubMNOTQ9", "Quick Publish: source must be *.Q9 file"},
    {0, MSG_EDI, "pubMNUTGS", "Publish: must Save first"},
    {0, MSG_EDI, "pubCDF", "I/O error while publishing (no data was lost); we suggest restarting your PC"},
    {0, MSG_EDI, "pubWERR", "I/O error while writing the ZIP archive: it came out incomplete.  Check that the disk has room and that the folder may be written, then publish again."},
    {0, MSG_EDI, "pubFull", "The disk is full, so the archive could not be written (no data was lost: an older archive of that name was left as it was)."}, // wording ours
    {0, MSG_EDI, "pubSelf", "Cannot write the archive over \"%s\", which is one of the files it publishes.  Please choose another name for the archive."}, // wording ours
    {0, MSG_EDI, "pubMany", "The archive would not play: %s each have executable statements, but a player runs an archive only when just one of its programs has them (the others may hold only FUNCTION definitions)."}, // wording ours
    {0, MSG_EDI, "pubNoRun", "The archive would not play: %s has no executable statement (it is either empty, or is made of FUNCTION definitions only), so a player finds no program to run in it."}, // wording ours
    {0, MSG_EDI, "pubErrs", "The archive would not play: %s has errors, and a player refuses an archive with errors in any of its programs.  Open the file and click GO to see what's wrong.\n\n%s"}, // wording ours
    {0, MSG_EDI, "pubAlt", "Publish %s with the files it names instead (%s)?"}, // wording ours
    {0, MSG_EDI, "pubImp", "%s uses files that the archive would leave out: %s.  Without them the published program stops where it needs them.  Include them in the archive?"}, // wording ours
    {0, MSG_EDI, "pubMiss", "%s names files that cannot go into the archive: %s.  An archive holds only files of the program's folder, named without a folder, so the published program stops where it needs them."}, // wording ours
    {0, MSG_EDI, "pubDone", "The archive \"%s\" was written in %s with %d file(s): %s."}, // wording ours
    {0, MSG_EDI, "pubPage", "The page \"%s\" was written."}, // wording ours
    {0, MSG_EDI, "pubNoWeb", "The page \"%s\" was written without the web player, whose files were not found, so it cannot play the program: it tells its visitors to download the archive and play it with Q9 Studio.  Set Q9_WEB_PLAYER to the player's folder, or build the player, and publish again."}, // wording ours
    {0, MSG_EDI, "pubWebErr", "The web player's files could not be copied beside the page \"%s\" (%s), so the page cannot play the program yet.  Check that the disk has room and that the folder may be written, then publish again."}, // wording ours
    {0, MSG_EDI, "pubOpen", "The page \"%s\" plays the program in a web browser.  Open it in the browser now?"}, // wording ours
    {0, MSG_EDI, "pubSrvErr", "The page cannot be shown in the browser: no local web server could be started (%s)."}, // wording ours
    {0, MSG_EDI, "notExec", "The Q9 program cannot run because it has no executable statement.  It is either empty, or is made of FUNCTION definitions only."},
    {0, MSG_EDI, "notRnng", "--- not running ---"},
    {0, MSG_EDI, "evalAA", "an associative array with %d elements"}, // wording ours
    {0, MSG_EDI, "evalDiv0", "cannot evaluate -- division by zero"}, // wording ours
    {0, MSG_EDI, "evalNoTsk", "cannot evaluate -- task \"%s\" does not exist"},
    {0, MSG_EDI, "1", "Q9 could not complete the requested operation (error 1)."}, // wording ours
    {0, MSG_EDI, "10", "The startup file \"_ZR_startup.Q9\" contains executable code.  A startup file must not contain executable code -- it can contain only function definitions.  Open the file and click GO to find the errors."},
    {0, MSG_EDI, "11", "Q9 could not complete the requested operation (error 11)."}, // wording ours
    {0, MSG_EDI, "12", "bitmap width = %ld"},
    {0, MSG_EDI, "13", "Q9 could not complete the requested operation (error 13)."}, // wording ours
    {0, MSG_EDI, "14", "Q9 could not complete the requested operation (error 14)."}, // wording ours
    {0, MSG_EDI, "15", "Q9 could not complete the requested operation (error 15)."}, // wording ours
    {0, MSG_EDI, "16", "Q9 could not complete the requested operation (error 16)."}, // wording ours
    {0, MSG_EDI, "17", "Q9 could not complete the requested operation (error 17)."}, // wording ours
    {0, MSG_EDI, "18", "Q9 could not complete the requested operation (error 18)."}, // wording ours
    {0, MSG_EDI, "19", "Q9 could not complete the requested operation (error 19)."}, // wording ours
    {0, MSG_EDI, "2", "Q9 could not complete the requested operation (error 2)."}, // wording ours
    {0, MSG_EDI, "20", "Q9 could not complete the requested operation (error 20)."}, // wording ours
    {0, MSG_EDI, "21", "Q9 could not complete the requested operation (error 21)."}, // wording ours
    {0, MSG_EDI, "22", "Q9 could not complete the requested operation (error 22)."}, // wording ours
    {0, MSG_EDI, "23", "Q9 could not complete the requested operation (error 23)."}, // wording ours
    {0, MSG_EDI, "25", "Q9 could not complete the requested operation (error 25)."}, // wording ours
    {0, MSG_EDI, "26", "Q9 could not complete the requested operation (error 26)."}, // wording ours
    {0, MSG_EDI, "27", "Q9 could not complete the requested operation (error 27)."}, // wording ours
    {0, MSG_EDI, "28", "Q9 could not complete the requested operation (error 28)."}, // wording ours
    {0, MSG_EDI, "29", "You cannot drag files into an Edit window.  If you want to open a .Q9 file, or if you want to import bitmap and sound files, you can drag the files anywhere in the Q9 window other than into an Edit window."},
    {0, MSG_EDI, "3", "Q9 could not complete the requested operation (error 3)."}, // wording ours
    {0, MSG_EDI, "30", "The Q9 file \"%s\" is damaged.\n\nQ9 will try to fix it, but note that some information may have been lost."},
    {0, MSG_EDI, "31", "Q9 could not complete the requested operation (error 31)."}, // wording ours
    {0, MSG_EDI, "32", "Q9 could not complete the requested operation (error 32)."}, // wording ours
    {0, MSG_EDI, "33", "Q9 could not complete the requested operation (error 33)."}, // wording ours
    {0, MSG_EDI, "34", "Q9 could not complete the requested operation (error 34)."}, // wording ours
    {0, MSG_EDI, "35", "Q9 could not complete the requested operation (error 35)."}, // wording ours
    {0, MSG_EDI, "36", "Q9 could not complete the requested operation (error 36)."}, // wording ours
    {0, MSG_EDI, "37", "Q9 could not complete the requested operation (error 37)."}, // wording ours
    {0, MSG_EDI, "38", "Q9 could not complete the requested operation (error 38)."}, // wording ours
    {0, MSG_EDI, "39", "Q9 could not complete the requested operation (error 39)."}, // wording ours
    {0, MSG_EDI, "4", "The Q9 file \"%s\" is either damaged, or was saved with a newer version of Q9 which is not fully compatible with the version of Q9 which you are using.\n\nQ9 will try to salvage information and open the file, but note that some information may be lost, and some features of this file might not work."},
    {0, MSG_EDI, "40", "Q9 could not complete the requested operation (error 40)."}, // wording ours
    {0, MSG_EDI, "41", "Q9 could not complete the requested operation (error 41)."}, // wording ours
    {0, MSG_EDI, "42", "Q9 could not complete the requested operation (error 42)."}, // wording ours
    {0, MSG_EDI, "43", "Q9 could not complete the requested operation (error 43)."}, // wording ours
    {0, MSG_EDI, "44", "Q9 could not complete the requested operation (error 44)."}, // wording ours
    {0, MSG_EDI, "45", "Q9 could not complete the requested operation (error 45)."}, // wording ours
    {0, MSG_EDI, "46", "The on-line help system is not properly installed.  Please re-install it."},
    {0, MSG_EDI, "47", "Q9 could not complete the requested operation (error 47)."}, // wording ours
    {0, MSG_EDI, "48", "Q9 could not complete the requested operation (error 48)."}, // wording ours
    {0, MSG_EDI, "49", "Q9 could not complete the requested operation (error 49)."}, // wording ours
    {0, MSG_EDI, "5", "Q9 can open only Q9 programs (*.Q9) and published Q9 archives (*.Q9A) -- it cannot open the requested file or folder."},
    {0, MSG_EDI, "50", "Q9 could not complete the requested operation (error 50)."}, // wording ours
    {0, MSG_EDI, "51", "Q9 could not complete the requested operation (error 51)."}, // wording ours
    {0, MSG_EDI, "52", "Q9 could not complete the requested operation (error 52)."}, // wording ours
    {0, MSG_EDI, "53", "Q9 could not complete the requested operation (error 53)."}, // wording ours
    {0, MSG_EDI, "54", "Q9 could not complete the requested operation (error 54)."}, // wording ours
    {0, MSG_EDI, "55", "Q9 could not complete the requested operation (error 55)."}, // wording ours
    {0, MSG_EDI, "56", "Q9 could not complete the requested operation (error 56)."}, // wording ours
    {0, MSG_EDI, "57", "Q9 could not complete the requested operation (error 57)."}, // wording ours
    {0, MSG_EDI, "6", "Q9 can open only Q9 programs (*.Q9) and published Q9 archives (*.Q9A) -- it cannot open *.%s files."},
    {0, MSG_EDI, "63", "The file \"%s\" was changed outside Q9 since Q9 last saved it.\n\nQ9 shows the text as it is now and marks it as changed, so that the next Save records the change."},
    {0, MSG_EDI, "64", "Q9 could not complete the requested operation (error 64)."}, // wording ours
    {0, MSG_EDI, "66", "Did you know?\n\nQ9 runs best when the display is set to display MORE than 256 colors.\n\nWe recommend setting it to 65536 colors (16-bits):\n   * Select Start->Settings->Control Panel\n   * Double-click Display\n   * Select the Settings tab\n   * Change the number of colors."},
    {0, MSG_EDI, "67", "Q9 could not complete the requested operation (error 67)."}, // wording ours
    {0, MSG_EDI, "68", "Q9 could not complete the requested operation (error 68)."}, // wording ours
    {0, MSG_EDI, "8", "Q9 could not complete the requested operation (error 8)."}, // wording ours
    {0, MSG_EDI, "welcome", "Welcome to Q9!"},
    {0, MSG_EDI, "idleHelp", "For Help, select a topic from the Help menu"},
    {0, MSG_EDI, "prtPage", "Page %d"},
    {0, MSG_EDI, "prtBy", "Printed by Q9 %s"},
    {0, MSG_EDI, "laterPart", "This command is not available in this version of Q9 Studio yet."}, // wording ours
    {0, MSG_EDI, "saveAsk", "Save the changes to %s?"}, // wording ours
    {0, MSG_EDI, "diskFull", "the disk is full"}, // wording ours: the reason in "saveErr" and in the runner's messages
    {0, MSG_EDI, "saveErr", "Q9 could not save the file \"%s\": %s.  The file on the disk was left as it was."}, // wording ours
    {0, MSG_EDI, "openErr", "Q9 could not open the file \"%s\": %s."}, // wording ours
    {0, MSG_EDI, "charLost", "The program contains characters that a .Q9 file cannot hold; they were saved as \"?\"."}, // wording ours
    {0, MSG_EDI, "9", "The startup file \"_ZR_startup.Q9\" contains syntax errors, and therefore cannot be used.  Open the file and click GO to find the errors."},
    {1, 0, "", ""},
};
// clang-format on

void DefaultInternalErrorHook(const std::string &fullText) {
    // The text is already formatted, so it goes out with fputs and not as a printf format: a
    // percent sign that came in through an argument, such as a file name, is printed as it stands.
    // Through c_str() the output stops at the first NUL character, should the text hold one.
    std::fputs(fullText.c_str(), stderr);
    // fputs adds no line end, and InternalError puts none after its text, so the newline is
    // written here; without it the next output on the terminal would follow on the same line. The
    // results of both writes are ignored, as InternalError goes on to end the process whether or
    // not the text could be written.
    std::fputc('\n', stderr);
}

// One hook serves the whole process. It starts as the default, so an internal error raised before
// anybody has called SetInternalErrorHook is still written to stderr. The rule to keep is that it
// is never null: SetInternalErrorHook turns a null into the default, and InternalError relies on
// this and calls the hook without a test. New code that assigns this variable directly has to keep
// that rule.
InternalErrorHook g_internalErrorHook = DefaultInternalErrorHook;

} // namespace

// Gives the whole table to code that wants to walk through it. No count comes with it: the caller
// starts at the returned entry and stops at the one whose Lang is 1, as GetMsg does, and must not
// step past it. That marker is not a message; its key and text are empty. The table is constant
// and lasts as long as the program, so pointers to its entries can be kept, and nobody has to free
// them.
const MsgEntry *MsgCatalogue() {
    // The array turns into a pointer to its first entry here, the "ASCIIa" text, so its size is
    // lost to the caller. This is why the end marker has to stay in the table, and stay last.
    return kCatalogue;
}

// Finds a text by walking the table from the top and returning the first entry whose language,
// category and key all agree. The category is needed because keys repeat between categories: "12"
// is the animation speed error in MSG_ETR, the misplaced Library command in MSG_ETC and "bitmap
// width = %ld" in MSG_EDI. The result is the raw text with its placeholders still in it; FormatMsg
// is the call that fills them in. The key must not be null, since it is handed to strcmp.
const char *GetMsg(int32_t category, const char *key, int32_t lang) {
    // The loop is bounded by the Lang 1 marker alone. An entry added below the marker would never
    // be found, and a real text given Lang 1 would cut off everything after it. For the same
    // reason a request for language 1 finds nothing, because the loop ends before it compares the
    // marker. The order of the other entries does not affect which one is found as long as no two
    // share language, category and key; if two did, the upper one would hide the lower.
    for (const MsgEntry *e = kCatalogue; e->Lang != 1; ++e) {
        // The two integer tests come first, so strcmp runs just for entries of the wanted language
        // and category. A search for "noMem" in MSG_ETC thus passes over the MSG_ETR entry of that
        // name and goes on to the compile-time text. Keys are strings even when they look like
        // numbers, and they are compared whole and with regard to case: "2" does not match "20",
        // and "nomem" would not match "noMem".
        if (e->Lang == lang && e->Category == category && std::strcmp(e->Key, key) == 0)
            return e->Text;
    }
    // An unknown key comes back as its own text, so the user sees at least the key, and FormatMsg
    // gets a usable string with no test for null. This differs from a key that exists with an
    // empty text, such as "7" in MSG_ETC, which yields "". The fallback is the caller's own
    // pointer and not table storage, so it stays valid only as long as the caller's key does; a
    // key built in a temporary string must not be looked up here and the result kept.
    return key;
}

// Formats in two passes: the first measures the result, the second writes it into a string of
// exactly that length, so there is no fixed buffer and no length at which a long path or an error
// list would be cut. For example, "Page %d" with 12 measures 7, the string gets 7 characters, and
// the second pass fills in "Page 12". The arguments must match the placeholders in number, order
// and type, as for printf. The caller owns args: it calls va_end on it afterwards, and must not
// read further arguments from it, because the second pass has used it up.
std::string FormatTextV(const char *fmt, va_list args) {
    // The measuring pass needs an argument list of its own. Reading a va_list may move it forward,
    // and on common 64-bit platforms it does, so a second pass over the same list would start
    // behind the last argument and format garbage.
    va_list copy;
    // The copy has to be taken here, before anything has read from args, so that both lists start
    // at the first argument.
    va_copy(copy, args);
    // With a null buffer and size 0, vsnprintf stores nothing and returns the number of characters
    // the full result would need, not counting the closing NUL. A negative result means that
    // formatting failed.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    // Each va_copy needs its own va_end in the same function. It stands before the test of n so
    // that the early return is covered too.
    va_end(copy);
    // Zero and negative results both give an empty string. Zero is an ordinary case, for instance
    // the empty text under "7" in MSG_ETC. A negative n has to be stopped here, since the cast to
    // size_t below would turn it into a huge length. The caller cannot tell a failed format from
    // an empty text.
    if (n <= 0) return std::string();
    // The string gets its final length before the text is written, because vsnprintf writes
    // through the raw pointer and does not update the string's size. Reserving capacity would not
    // be enough: the characters would be there, but size() would still be 0.
    std::string out(static_cast<size_t>(n), '\0');
    // The size passed is one more than the string's length, because vsnprintf counts the closing
    // NUL in its limit. With 7 characters for "Page 12" it gets 8; given 7, it would write "Page
    // 1" and a NUL, losing the last digit. The NUL lands on the terminator that std::string keeps
    // at data()[size()], where writing the value '\0' is allowed. Strings passed as arguments must
    // not change between the two passes: the limit still holds if one grows, but the text would be
    // cut, and if one shrinks, NUL characters would stay at the end of the result.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

// The variadic front for FormatTextV, for formats that do not come from the catalogue. The
// compiler cannot check the arguments against the format through the "...", so the caller must see
// to it: a std::string goes in as c_str(), a long needs %ld, and a float arrives as a double and
// so fits %g. Text that comes from a user or a file belongs in an argument for %s, not in fmt,
// where a percent sign in it would be read as a placeholder.
std::string FormatText(const char *fmt, ...) {
    va_list args;
    // va_start names the last fixed parameter, so that the list begins at the first argument after
    // it. If a parameter is added behind fmt, this line has to name the new one.
    va_start(args, fmt);
    // The result is kept in a variable and not returned at once, because va_end still has to run
    // in this function, the one that called va_start.
    std::string out = FormatTextV(fmt, args);
    va_end(args);
    return out;
}

// Looks up a catalogue text and fills in its placeholders in one step. The arguments follow the
// order in the text: "taskMax" takes the task's name and then the limit as an int, and
// "pubMNUTQ2B" with "a" and "b" gives "Quick Publish -> a and b". The types follow the text too,
// and not what one might expect: "penFNDA" has %s where a count of parameters stands, so that
// count must be passed as a string. Whoever changes a placeholder in the table, or the order of
// two, must change the calls that use that key as well.
std::string FormatMsg(int32_t category, const char *key, ...) {
    va_list args;
    // The key is the last fixed parameter, so the list begins with the first value for the text.
    // Category and key are not part of it.
    va_start(args, key);
    // The text found becomes the format, which is why a literal percent sign in a catalogue text
    // has to be written as %%. No language is passed, so the default one is used. If the key is
    // unknown, GetMsg returns the key and that becomes the format: a plain key holds no percent
    // sign, so it comes out unchanged, and the arguments meant for the missing text are ignored,
    // as printf functions do with surplus arguments.
    std::string out = FormatTextV(GetMsg(category, key), args);
    va_end(args);
    return out;
}

// Sets what happens to the text of an internal error before the process ends, for example to show
// it in a window where there is no terminal. The new hook replaces the old one; the two are not
// chained, and the old one is not handed back, so a caller cannot restore it later except by
// setting it again itself. Passing null brings back the output to stderr. The change counts from
// the next InternalError call on.
void SetInternalErrorHook(InternalErrorHook hook) {
    // Null is replaced here, once, and not tested for at the time of the error. InternalError can
    // then call the hook as it is, with no special case on a path that runs when something is
    // already wrong.
    g_internalErrorHook = hook ? hook : DefaultInternalErrorHook;
}

// Reports an error in the program itself, as against an error in the user's program, and ends the
// process. It formats the text, passes it to the hook and exits, so code after a call to it is not
// reached as long as the hook returns normally. InternalError("bad state %d", 7) hands the hook
// "INTERNAL ERROR:", a line break and "bad state 7". The argument rules are those of FormatText.
// It is not meant for errors a user can cause, since it leaves no chance to save work or close
// anything in order.
void InternalError(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The heading goes in front here, so that a replaced hook receives the same complete text as
    // the default one and need not add it. Should the formatting fail, FormatTextV returns an
    // empty string and the hook still gets the heading, so the error does not pass unseen. The
    // placeholders are filled in before the heading is added, so the heading itself is never read
    // as a format.
    const std::string text = "INTERNAL ERROR:\n" + FormatTextV(fmt, args);
    // The list is closed before the hook is called, as nothing after this point needs the
    // arguments and the function does not return.
    va_end(args);
    // The hook runs in the thread that found the error and is waited for. It must bring its output
    // to an end before it returns, flushing any file it writes, because the process is gone right
    // after. It must also return normally: an exception thrown from it would leave this function
    // before the exit below, and the program would run on.
    g_internalErrorHook(text);
    // Functions registered with atexit do not run either, and whether open C streams are flushed
    // is up to the platform, so buffered output elsewhere in the program may be lost. In exchange,
    // no cleanup code works on data that may already be damaged. The parent process or a script
    // sees 70 as the exit status and can tell this end from a normal one.
    std::_Exit(70); // EX_SOFTWARE: the process ends at once, without running destructors
}

} // namespace q9
