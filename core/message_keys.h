// The catalogue keys the code raises, by name, so that a call site says what it reports
// (SetErrorMsg(kMsgPauseNotPositive)) rather than a bare key ("48"). The catalogue keeps the
// keys; a key names a text of one category (compile errors, run-time errors or the
// environment's texts), given beside each constant. kMessageKeys lists them all for the tests.
#pragma once

#include "core/messages.h"

namespace q9 {

// Compile errors (MSG_ETC).
inline constexpr const char kMsgAmbiguousKeyword[] = "18";
// The constants are inline so that the program has one array per name, which the inline table
// kMessageKeys at the end needs: each source file that includes this header must see the table
// pointing at the same arrays. They are zero-terminated arrays, so they pass as const char * and
// can be wrapped in a string_view. Note that sizeof counts the terminator: it is 8 for the 7
// letters of "badASSG".
inline constexpr const char kMsgBadASSG[] = "badASSG";
inline constexpr const char kMsgBifBA[] = "bifBA";
// A key alone does not identify a text. "25" is this message under MSG_ETC and
// kMsgRepeatCounterNotAName under MSG_ETR. All the constants have the same kind of type, so the
// compiler accepts one from the wrong category, and the call would then name a different text or
// none.
inline constexpr const char kMsgCannotUnderstandLine[] = "25";
inline constexpr const char kMsgCmntNC[] = "cmntNC";
// The key is shorter than the name suggests. Keys cannot be worked out from constant names, so
// code should use the constant and never spell the key again.
inline constexpr const char kMsgDidYouMean[] = "didYouMn"; // told under a compile error
inline constexpr const char kMsgCommaInArrayIndex[] = "56";
inline constexpr const char kMsgCompoundNotAlone[] = "40";
// Numeric keys do not run in order down the list: "62" stands before "54" here. Before giving a
// new message a number, search the whole category for it. No key occurs twice within one category,
// and that must stay so, since category and key together select the text.
inline constexpr const char kMsgDivisionByZeroConstant[] = "62";
inline constexpr const char kMsgEmptyArrayIndex[] = "54";
inline constexpr const char kMsgEmptyListIndex[] = "53";
inline constexpr const char kMsgExponentWithoutDigits[] = "60";
inline constexpr const char kMsgExtraComma[] = "52";
inline constexpr const char kMsgFunctionInFunction[] = "13";
inline constexpr const char kMsgFunctionWithoutArguments[] = "9";
inline constexpr const char kMsgGiveUP[] = "giveUP";
inline constexpr const char kMsgIllegC[] = "illegC";
inline constexpr const char kMsgIllegD[] = "illegD";
inline constexpr const char kMsgIllegG[] = "illegG";
inline constexpr const char kMsgIllegalComma[] = "58";
inline constexpr const char kMsgIllegalCurlyBraces[] = "57";
inline constexpr const char kMsgIllegalFunctionParameter[] = "11";
inline constexpr const char kMsgIllegalLocalArgument[] = "14";
// Raised by Q9_Program::ReadLibrary unless the statement has exactly one argument and that
// argument is a string literal. This test comes first, because the code after it reads Args[0] as
// a string. It applies in a check-only pass too.
inline constexpr const char kMsgLibBTK[] = "libBTK";
// Raised when the library name contains '/' or '\\', on every platform, so "SUB/TOOLS" and
// "SUB\\TOOLS" are both refused. This keeps the lookup within one folder. The test precedes the
// early return for check-only passes, so the error appears even when no library is loaded.
inline constexpr const char kMsgLibODir[] = "libODir";
// Reported on the Library line of the including program when the library ends in a compile error.
// The library's own error text is not passed on, except for the self-inclusion case, which has its
// own key. The same key "5" means kMsgCommaNotAllowed under MSG_ETR and kMsgCannotOpenFile under
// MSG_EDI.
inline constexpr const char kMsgLibraryHasErrors[] = "5";
// Shares "12" with kMsgAnimationSpeed, which belongs to MSG_ETR.
inline constexpr const char kMsgLibraryInFunction[] = "12";
inline constexpr const char kMsgLibraryIncludesItself[] = "8";
// ReadLibrary starts from the status kMissing, so several failures end here: no matching file, a
// NAME.LNK that leads to no regular file, a path that cannot be made canonical, and a file that
// cannot be read whole. The last includes a file above 64 << 20 = 67108864 bytes. While a
// Q9_MemoryLibrariesScope lives, a name absent from its list gives this error even if the folder
// holds such a file.
inline constexpr const char kMsgLibraryMissing[] = "3";
// Raised when a library compiles but still has lines of its own (NumLines > 0). Compile errors are
// tested first, so a library with both problems reports kMsgLibraryHasErrors. The LoadStatus
// numbers in library.cpp are not keys: kHasOtherStatements is 5 but its text is "6", while
// kIncludesItself is 6 and its text is "8". The switch in ReadLibrary does the mapping.
inline constexpr const char kMsgLibraryNotOnlyFunctions[] = "6";
inline constexpr const char kMsgLineTooLong[] = "15";
// Shares "2" with kMsgNotInThisRunner of MSG_ETR.
inline constexpr const char kMsgLocalWithoutVariable[] = "2";
inline constexpr const char kMsgMustBCm[] = "mustBCm";
// These six keys differ only in their last two characters. A slip in one of them still compiles
// and may select a neighbour's text, so check the name and the key together when editing.
inline constexpr const char kMsgNprnC0[] = "nprnC0";
inline constexpr const char kMsgNprnC1[] = "nprnC1";
inline constexpr const char kMsgNprnR0[] = "nprnR0";
inline constexpr const char kMsgNprnR1[] = "nprnR1";
inline constexpr const char kMsgNprnS0[] = "nprnS0";
inline constexpr const char kMsgNprnS1[] = "nprnS1";
inline constexpr const char kMsgNulChar[] = "nulChar";
// Holds the same characters as kMsgOutOfMemory, "noMem", but is a separate array with its own
// address and another category. Keys must therefore be compared by their text, as
// SelfInclusionMessage does, and not by pointer; and equal text still does not mean the same
// message.
inline constexpr const char kMsgCompileOutOfMemory[] = "noMem";
inline constexpr const char kMsgTooManyStatements[] = "progBig";
// Shares "45" with kMsgCircleTooSmall of MSG_ETR; the neighbouring keys "42", "43" and "44" occur
// only here.
inline constexpr const char kMsgNumberEndsWithLetter[] = "45";
inline constexpr const char kMsgNumberPointInExponent[] = "43";
inline constexpr const char kMsgNumberTooLong[] = "23";
inline constexpr const char kMsgNumberTwoExponents[] = "44";
inline constexpr const char kMsgNumberTwoPoints[] = "42";
inline constexpr const char kMsgOddBars[] = "50";
inline constexpr const char kMsgOperandMissing[] = "39";
inline constexpr const char kMsgOperatorMissing[] = "38";
inline constexpr const char kMsgParenthesesAfterElement[] = "59";
inline constexpr const char kMsgQuote1[] = "quote1";
inline constexpr const char kMsgRedefinedBuiltIn[] = "61";
// Shares "35" with kMsgClauseWithoutIf of MSG_ETR.
inline constexpr const char kMsgTooComplex[] = "35";
inline constexpr const char kMsgTooManyBars[] = "51";
inline constexpr const char kMsgUnknownWord[] = "19";
inline constexpr const char kMsgWrongArgumentCount[] = "20";

// Run-time errors and texts of the interpreter (MSG_ETR).
inline constexpr const char kMsgASCIIa[] = "ASCIIa";
inline constexpr const char kMsgAaBI[] = "aaBI";
inline constexpr const char kMsgAaBN[] = "aaBN";
inline constexpr const char kMsgArcFN[] = "arcFN";
inline constexpr const char kMsgArrayInExpression[] = "74";
inline constexpr const char kMsgBadEq[] = "badEq";
inline constexpr const char kMsgBreakOutsideLoop[] = "78";
inline constexpr const char kMsgCallFailed[] = "37";
inline constexpr const char kMsgCharA[] = "charA";
// Not the "45" of the compile errors: that one is kMsgNumberEndsWithLetter, and only the category
// separates them.
inline constexpr const char kMsgCircleTooSmall[] = "45";
inline constexpr const char kMsgClauseWithoutIf[] = "35";
inline constexpr const char kMsgClrISC[] = "clrISC";
inline constexpr const char kMsgCnvsEq[] = "cnvsEq";
inline constexpr const char kMsgCnvsLck[] = "cnvsLck";
inline constexpr const char kMsgCnvsNon[] = "cnvsNon";
// The keys "86" to "89" belong to these four colour messages but stand in the order of the names,
// so "89" comes first. Do not take a constant's position for its number.
inline constexpr const char kMsgColourElementNotNumber[] = "89";
inline constexpr const char kMsgColourListCount[] = "87";
inline constexpr const char kMsgColourNeeded[] = "86";
inline constexpr const char kMsgColourOutOfRange[] = "88";
// One of three messages with the key "5", one in each category. Under MSG_ETC the same key would
// say that a library has errors.
inline constexpr const char kMsgCommaNotAllowed[] = "5";
inline constexpr const char kMsgDefinedA[] = "definedA";
inline constexpr const char kMsgDiv0[] = "div0";
inline constexpr const char kMsgEmptyL[] = "emptyL";
inline constexpr const char kMsgFcallBI[] = "fcallBI";
inline constexpr const char kMsgFileHT[] = "fileHT";
inline constexpr const char kMsgFileIOE[] = "fileIOE";
// Four constants tell of a full disk, each with its own key: this one for a running program, and
// kMsgHtmlDiskFull, kMsgPublishDiskFull and kMsgDiskFull among the environment's texts. This is
// the only one in MSG_ETR, so the others cannot stand in for it.
inline constexpr const char kMsgFileDiskFull[] = "fileFull";
inline constexpr const char kMsgFormatMA[] = "formatMA";
inline constexpr const char kMsgFormatSA[] = "formatSA";
inline constexpr const char kMsgFormatSI[] = "formatSI";
inline constexpr const char kMsgFuncANM[] = "funcANM";
inline constexpr const char kMsgFuncBIC[] = "funcBIC";
inline constexpr const char kMsgFuncGIND[] = "funcGIND";
inline constexpr const char kMsgFuncIIND[] = "funcIIND";
inline constexpr const char kMsgFuncNI[] = "funcNI";
inline constexpr const char kMsgIErr[] = "iErr";
inline constexpr const char kMsgIllegASGN[] = "illegASGN";
inline constexpr const char kMsgIllegFH[] = "illegFH";
inline constexpr const char kMsgIllegOp[] = "illegOp";
inline constexpr const char kMsgIllegTr[] = "illegTr";
// Shares "4" with kMsgFileNewerVersion of MSG_EDI.
inline constexpr const char kMsgIllegalRightSide[] = "4";
// The key lacks the "e" that "illegOp" and its neighbours have. It is an identifier that has to
// match the catalogue, so the spelling cannot be tidied here alone.
inline constexpr const char kMsgIllgRGB[] = "illgRGB";
inline constexpr const char kMsgIsArena[] = "isArena";
inline constexpr const char kMsgJoin2[] = "join2";
inline constexpr const char kMsgListBA[] = "listBA";
inline constexpr const char kMsgListBI[] = "listBI";
inline constexpr const char kMsgListInExpression[] = "70";
inline constexpr const char kMsgListNI[] = "listNI";
inline constexpr const char kMsgLtrlL[] = "ltrlL";
inline constexpr const char kMsgNegSqrt[] = "negSqrt";
inline constexpr const char kMsgNoCS[] = "noCS";
// The run-time partner of kMsgCompileOutOfMemory. Both need their own row in kMessageKeys,
// although the key is the same, because a row stands for a category and a key.
inline constexpr const char kMsgOutOfMemory[] = "noMem";
inline constexpr const char kMsgSystemLibraryMissing[] = "sysLib";
inline constexpr const char kMsgNotArrayArgument[] = "80";
inline constexpr const char kMsgNotInThisRunner[] = "2";
inline constexpr const char kMsgNotListArgument[] = "79";
inline constexpr const char kMsgNumInf[] = "numInf";
inline constexpr const char kMsgOpenF1[] = "openF1";
inline constexpr const char kMsgOpenF2[] = "openF2";
inline constexpr const char kMsgOutOfStack[] = "68";
inline constexpr const char kMsgPauseNotPositive[] = "48";
inline constexpr const char kMsgPenWiS[] = "penWiS";
inline constexpr const char kMsgRepeatCounterNotAName[] = "25";
inline constexpr const char kMsgRepeatZeroStep[] = "27";
inline constexpr const char kMsgSinA[] = "sinA";
inline constexpr const char kMsgSubstrA[] = "substrA";
inline constexpr const char kMsgTaskFu[] = "taskFu";
inline constexpr const char kMsgTaskFuB[] = "taskFuB";
inline constexpr const char kMsgTaskFuI[] = "taskFuI";
inline constexpr const char kMsgTaskMN[] = "taskMN";
inline constexpr const char kMsgTaskMax[] = "taskMax";
// The key is cut to "taskThrd", whereas most names of this family repeat their key exactly.
inline constexpr const char kMsgTaskThread[] = "taskThrd";
inline constexpr const char kMsgTaskNEQ[] = "taskNEQ";
inline constexpr const char kMsgTaskNIND[] = "taskNIND";
inline constexpr const char kMsgTypeA[] = "typeA";
inline constexpr const char kMsgUndefF[] = "undefF";
inline constexpr const char kMsgVarCAU[] = "varCAU";
inline constexpr const char kMsgVarCLU[] = "varCLU";
inline constexpr const char kMsgVarCU[] = "varCU";
inline constexpr const char kMsgVarGAU[] = "varGAU";
inline constexpr const char kMsgVarGLU[] = "varGLU";
inline constexpr const char kMsgVarGU[] = "varGU";
inline constexpr const char kMsgVarLAU[] = "varLAU";
inline constexpr const char kMsgVarLLU[] = "varLLU";
inline constexpr const char kMsgVarLU[] = "varLU";
// The related kMsgWantL2 stands in the next block. Both blocks are MSG_ETR, so the split only
// groups the names and has no effect on which text is selected.
inline constexpr const char kMsgWantL3[] = "wantL3";
inline constexpr const char kMsgWantLD[] = "wantLD";
inline constexpr const char kMsgWantLst[] = "wantLst";
inline constexpr const char kMsgWantP[] = "wantP";
inline constexpr const char kMsgWhileEx[] = "whileEx";

// Run-time errors of the Pen, Picture, Stamp and Sprite statements (MSG_ETR).
inline constexpr const char kMsgPenEq[] = "penEq";
inline constexpr const char kMsgPenNM1[] = "penNM1";
inline constexpr const char kMsgPenNMF[] = "penNMF";
inline constexpr const char kMsgPenCNN1[] = "penCNN1";
inline constexpr const char kMsgPenSNN1[] = "penSNN1";
inline constexpr const char kMsgPenCAS[] = "penCAS";
inline constexpr const char kMsgPenSAS[] = "penSAS";
inline constexpr const char kMsgPenSNLI[] = "penSNLI";
inline constexpr const char kMsgPenSNU[] = "penSNU";
inline constexpr const char kMsgNoSprite[] = "noSprite";
inline constexpr const char kMsgPenRDI[] = "penRDI";
inline constexpr const char kMsgPenSF[] = "penSF";
// The only numeric key in this block. Under MSG_ETC the same "12" is kMsgLibraryInFunction.
inline constexpr const char kMsgAnimationSpeed[] = "12";
inline constexpr const char kMsgPenFND[] = "penFND";
inline constexpr const char kMsgPenFND2[] = "penFND2";
inline constexpr const char kMsgPenFNDS[] = "penFNDS";
inline constexpr const char kMsgPenFNDA[] = "penFNDA";
inline constexpr const char kMsgPenFNDM[] = "penFNDM";
inline constexpr const char kMsgPenML2[] = "penML2";
inline constexpr const char kMsgPenME1E[] = "penME1E";
inline constexpr const char kMsgPenME2E[] = "penME2E";
inline constexpr const char kMsgCnvsOPN[] = "cnvsOPN";
inline constexpr const char kMsgBigNum[] = "bigNum";
inline constexpr const char kMsgPicNst[] = "picNst";
inline constexpr const char kMsgPicFl[] = "picFl";
inline constexpr const char kMsgPicEq[] = "picEq";
inline constexpr const char kMsgScalW2[] = "scalW2";
inline constexpr const char kMsgStmpNC[] = "stmpNC";
inline constexpr const char kMsgStmpEq[] = "stmpEq";
inline constexpr const char kMsgStmpBFN[] = "stmpBFN";
inline constexpr const char kMsgNoGModel[] = "noGModel";
inline constexpr const char kMsgSprtPc[] = "sprtPc";
inline constexpr const char kMsgSprtFl[] = "sprtFl";
inline constexpr const char kMsgSprtEq[] = "sprtEq";
inline constexpr const char kMsgSprtNGM[] = "sprtNGM";
inline constexpr const char kMsgSprtALS[] = "sprtALS";
inline constexpr const char kMsgSprtBCT[] = "sprtBCT";
inline constexpr const char kMsgSprtBFN[] = "sprtBFN";
inline constexpr const char kMsgSprtNDA[] = "sprtNDA";
inline constexpr const char kMsgSprtErr[] = "sprtErr";
inline constexpr const char kMsgIsCanvas[] = "isCanvas";
inline constexpr const char kMsgWantL2[] = "wantL2";
inline constexpr const char kMsgFillNan[] = "fillNan";
inline constexpr const char kMsgFillNst[] = "fillNst";
inline constexpr const char kMsgFillNpat[] = "fillNpat";
inline constexpr const char kMsgFillBRow[] = "fillBRow";
inline constexpr const char kMsgFillCnl[] = "fillCnl";
inline constexpr const char kMsgFillBCol[] = "fillBCol";
inline constexpr const char kMsgFillNnum[] = "fillNnum";
inline constexpr const char kMsgFillNer[] = "fillNer";
inline constexpr const char kMsgFillNrt[] = "fillNrt";
inline constexpr const char kMsgTextNC[] = "textNC";
inline constexpr const char kMsgTextEq[] = "textEq";
inline constexpr const char kMsgTextSz[] = "textSz";
inline constexpr const char kMsgTextFt1[] = "textFt1";
inline constexpr const char kMsgTextFt2[] = "textFt2";
inline constexpr const char kMsgTextFt3[] = "textFt3";
inline constexpr const char kMsgPrtNC[] = "prtNC";
inline constexpr const char kMsgBiNCNVS[] = "biNCNVS";
// The keys for bmp, gif, wav and txt look regular but do not form a full grid: there is a "gifBF"
// but no "wavBF", and a "wavNL" but no "txtNL". A key must not be put together from a format
// prefix and an ending, as the result may not exist.
inline constexpr const char kMsgBmpNF[] = "bmpNF";
inline constexpr const char kMsgBmpNL[] = "bmpNL";
inline constexpr const char kMsgBmpRE[] = "bmpRE";
inline constexpr const char kMsgBmpBF[] = "bmpBF";
inline constexpr const char kMsgBmpSR8[] = "bmpSR8";
inline constexpr const char kMsgGifNF[] = "gifNF";
inline constexpr const char kMsgGifNL[] = "gifNL";
inline constexpr const char kMsgGifRE[] = "gifRE";
inline constexpr const char kMsgGifBF[] = "gifBF";
inline constexpr const char kMsgImpFNE[] = "impFNE";
inline constexpr const char kMsgImpIF[] = "impIF";
inline constexpr const char kMsgImpESP[] = "impESP";
inline constexpr const char kMsgImpNV[] = "impNV";
inline constexpr const char kMsgImpEq[] = "impEq";
inline constexpr const char kMsgWavNF[] = "wavNF";
inline constexpr const char kMsgWavNL[] = "wavNL";
inline constexpr const char kMsgWavRE[] = "wavRE";
inline constexpr const char kMsgTxtNF[] = "txtNF";
inline constexpr const char kMsgTxtRE[] = "txtRE";
inline constexpr const char kMsgSndSA[] = "sndSA";
inline constexpr const char kMsgSndNE[] = "sndNE";

// The environment's texts (MSG_EDI).
inline constexpr const char kMsgAdrawMenu[] = "adrawMenu";
inline constexpr const char kMsgBdrawMenu[] = "bdrawMenu";
inline constexpr const char kMsgEvalAA[] = "evalAA";
inline constexpr const char kMsgIoMenu[] = "ioMenu";
inline constexpr const char kMsgListMenu[] = "listMenu";
inline constexpr const char kMsgMathMenu[] = "mathMenu";
inline constexpr const char kMsgMiscMenu[] = "miscMenu";
inline constexpr const char kMsgNotExec[] = "notExec";
inline constexpr const char kMsgOtherMenu[] = "otherMenu";
inline constexpr const char kMsgPStateMenu[] = "pStateMenu";
inline constexpr const char kMsgProgMenu[] = "progMenu";
inline constexpr const char kMsgStateMenu[] = "stateMenu";
inline constexpr const char kMsgStrMenu[] = "strMenu";
inline constexpr const char kMsgTStateMenu[] = "tStateMenu";
inline constexpr const char kMsgVarMenu[] = "varMenu";
// Shares "6" with kMsgLibraryNotOnlyFunctions of MSG_ETC.
inline constexpr const char kMsgCannotOpenExtension[] = "6";
// The third message with the key "5", after kMsgLibraryHasErrors and kMsgCommaNotAllowed.
inline constexpr const char kMsgCannotOpenFile[] = "5";
inline constexpr const char kMsgCharactersLost[] = "charLost";
inline constexpr const char kMsgColourDepthAdvice[] = "66";
inline constexpr const char kMsgFileDamaged[] = "30";
// Under MSG_ETR the same "4" is kMsgIllegalRightSide.
inline constexpr const char kMsgFileNewerVersion[] = "4";
inline constexpr const char kMsgHelpMissing[] = "46";
inline constexpr const char kMsgIdleHelp[] = "idleHelp";
inline constexpr const char kMsgNoDragIntoEdit[] = "29";
inline constexpr const char kMsgNoModifyRunning[] = "nomodLR";
inline constexpr const char kMsgNoModifyReadOnly[] = "nomodRO";
inline constexpr const char kMsgNotYetAvailable[] = "laterPart";
inline constexpr const char kMsgOpenError[] = "openErr";
inline constexpr const char kMsgPrintedBy[] = "prtBy";
// The HTML and the publishing messages run in parallel but do not share keys. Unsaved, disk full
// and writing over the source each have one key here ("htmlSave", "htmlSFull", "htmlSelf") and
// another below ("pubSave", "pubFull", "pubSelf").
inline constexpr const char kMsgHtmlUnsaved[] = "htmlSave";
inline constexpr const char kMsgHtmlWriteError[] = "htmlSErr";
inline constexpr const char kMsgHtmlDiskFull[] = "htmlSFull";
inline constexpr const char kMsgHtmlOverProgram[] = "htmlSelf";
inline constexpr const char kMsgPublishUnsaved[] = "pubSave";
inline constexpr const char kMsgPublishSaveFailed[] = "pubCSave";
inline constexpr const char kMsgPublishIoError[] = "pubCDF";
inline constexpr const char kMsgPublishZipError[] = "pubWERR";
inline constexpr const char kMsgPublishDiskFull[] = "pubFull";
inline constexpr const char kMsgPublishOverSource[] = "pubSelf";
inline constexpr const char kMsgPublishQuick[] = "pubMNUTQ1";
inline constexpr const char kMsgPublishQuickPage[] = "pubMNUTQ2B";
inline constexpr const char kMsgPublishDialog[] = "pubMNUTG";
// Publishing has three separate texts for unsaved work: kMsgPublishUnsaved, this one and
// kMsgPublishDialogUnsaved. The last two keys, "pubMNUTQS" and "pubMNUTGS", differ in a single
// letter, so choose by the constant's name.
inline constexpr const char kMsgPublishQuickUnsaved[] = "pubMNUTQS";
inline constexpr const char kMsgPublishNotQ9[] = "pubMNOTQ9";
inline constexpr const char kMsgPublishDialogUnsaved[] = "pubMNUTGS";
inline constexpr const char kMsgPublishManyPrograms[] = "pubMany";
inline constexpr const char kMsgPublishNoProgram[] = "pubNoRun";
inline constexpr const char kMsgPublishHasErrors[] = "pubErrs";
inline constexpr const char kMsgPublishOfferFiles[] = "pubAlt";
inline constexpr const char kMsgPublishImports[] = "pubImp";
inline constexpr const char kMsgPublishUnavailable[] = "pubMiss";
inline constexpr const char kMsgPublishWritten[] = "pubDone";
inline constexpr const char kMsgPublishPageWritten[] = "pubPage";
inline constexpr const char kMsgPublishNoWebPlayer[] = "pubNoWeb";
inline constexpr const char kMsgPublishWebPlayerError[] = "pubWebErr";
inline constexpr const char kMsgPublishOpenPage[] = "pubOpen";
inline constexpr const char kMsgPublishServeError[] = "pubSrvErr";
inline constexpr const char kMsgPrintPage[] = "prtPage";
inline constexpr const char kMsgSaveChanges[] = "saveAsk";
// The general text for a full disk; the HTML and publishing messages have their own above.
inline constexpr const char kMsgDiskFull[] = "diskFull";
inline constexpr const char kMsgSaveError[] = "saveErr";
inline constexpr const char kMsgTextDamaged[] = "63";
inline constexpr const char kMsgWelcome[] = "welcome";

// One message's full identity, since the key alone is ambiguous: {MSG_ETC, "5"}, {MSG_ETR, "5"}
// and {MSG_EDI, "5"} are three different messages. The table fills this struct by position, so the
// category must remain the first field and the key the second. A new constant needs a row there as
// well; nothing in this header makes the compiler notice a missing one.
struct Q9_MessageKey {
    // MSG_ETC, MSG_ETR or MSG_EDI, and it must agree with the block in which the constant is
    // declared. The compiler cannot check this, because the constants do not carry their category.
    int32_t Category;
    // Points at one of the constant arrays above and owns nothing. Those arrays last as long as
    // the program, so a copied row stays valid.
    const char *Key;
};

// Every constant above with its category.
inline constexpr Q9_MessageKey kMessageKeys[] = {
    {MSG_EDI, kMsgAdrawMenu},
    {MSG_EDI, kMsgBdrawMenu},
    {MSG_EDI, kMsgEvalAA},
    {MSG_EDI, kMsgIoMenu},
    {MSG_EDI, kMsgListMenu},
    {MSG_EDI, kMsgMathMenu},
    {MSG_EDI, kMsgMiscMenu},
    {MSG_EDI, kMsgNotExec},
    {MSG_EDI, kMsgOtherMenu},
    {MSG_EDI, kMsgPStateMenu},
    {MSG_EDI, kMsgProgMenu},
    {MSG_EDI, kMsgStateMenu},
    {MSG_EDI, kMsgStrMenu},
    {MSG_EDI, kMsgTStateMenu},
    {MSG_EDI, kMsgVarMenu},
    {MSG_EDI, kMsgCannotOpenExtension},
    {MSG_EDI, kMsgCannotOpenFile},
    {MSG_EDI, kMsgCharactersLost},
    {MSG_EDI, kMsgColourDepthAdvice},
    {MSG_EDI, kMsgFileDamaged},
    {MSG_EDI, kMsgFileNewerVersion},
    {MSG_EDI, kMsgHelpMissing},
    {MSG_EDI, kMsgIdleHelp},
    {MSG_EDI, kMsgNoDragIntoEdit},
    {MSG_EDI, kMsgNoModifyRunning},
    {MSG_EDI, kMsgNoModifyReadOnly},
    {MSG_EDI, kMsgNotYetAvailable},
    {MSG_EDI, kMsgOpenError},
    {MSG_EDI, kMsgPrintedBy},
    {MSG_EDI, kMsgHtmlUnsaved},
    {MSG_EDI, kMsgHtmlWriteError},
    {MSG_EDI, kMsgHtmlDiskFull},
    {MSG_EDI, kMsgHtmlOverProgram},
    {MSG_EDI, kMsgPublishUnsaved},
    {MSG_EDI, kMsgPublishSaveFailed},
    {MSG_EDI, kMsgPublishIoError},
    {MSG_EDI, kMsgPublishZipError},
    {MSG_EDI, kMsgPublishDiskFull},
    {MSG_EDI, kMsgPublishOverSource},
    {MSG_EDI, kMsgPublishQuick},
    {MSG_EDI, kMsgPublishQuickPage},
    {MSG_EDI, kMsgPublishDialog},
    {MSG_EDI, kMsgPublishQuickUnsaved},
    {MSG_EDI, kMsgPublishNotQ9},
    {MSG_EDI, kMsgPublishDialogUnsaved},
    {MSG_EDI, kMsgPublishManyPrograms},
    {MSG_EDI, kMsgPublishNoProgram},
    {MSG_EDI, kMsgPublishHasErrors},
    {MSG_EDI, kMsgPublishOfferFiles},
    {MSG_EDI, kMsgPublishImports},
    {MSG_EDI, kMsgPublishUnavailable},
    {MSG_EDI, kMsgPublishWritten},
    {MSG_EDI, kMsgPublishPageWritten},
    {MSG_EDI, kMsgPublishNoWebPlayer},
    {MSG_EDI, kMsgPublishWebPlayerError},
    {MSG_EDI, kMsgPublishOpenPage},
    {MSG_EDI, kMsgPublishServeError},
    {MSG_EDI, kMsgPrintPage},
    {MSG_EDI, kMsgSaveChanges},
    {MSG_EDI, kMsgDiskFull},
    {MSG_EDI, kMsgSaveError},
    {MSG_EDI, kMsgTextDamaged},
    {MSG_EDI, kMsgWelcome},
    {MSG_ETC, kMsgAmbiguousKeyword},
    {MSG_ETC, kMsgBadASSG},
    {MSG_ETC, kMsgBifBA},
    {MSG_ETC, kMsgCannotUnderstandLine},
    {MSG_ETC, kMsgCmntNC},
    {MSG_ETC, kMsgDidYouMean},
    {MSG_ETC, kMsgCommaInArrayIndex},
    {MSG_ETC, kMsgCompoundNotAlone},
    {MSG_ETC, kMsgDivisionByZeroConstant},
    {MSG_ETC, kMsgEmptyArrayIndex},
    {MSG_ETC, kMsgEmptyListIndex},
    {MSG_ETC, kMsgExponentWithoutDigits},
    {MSG_ETC, kMsgExtraComma},
    {MSG_ETC, kMsgFunctionInFunction},
    {MSG_ETC, kMsgFunctionWithoutArguments},
    {MSG_ETC, kMsgGiveUP},
    {MSG_ETC, kMsgIllegC},
    {MSG_ETC, kMsgIllegD},
    {MSG_ETC, kMsgIllegG},
    {MSG_ETC, kMsgIllegalComma},
    {MSG_ETC, kMsgIllegalCurlyBraces},
    {MSG_ETC, kMsgIllegalFunctionParameter},
    {MSG_ETC, kMsgIllegalLocalArgument},
    {MSG_ETC, kMsgLibBTK},
    {MSG_ETC, kMsgLibODir},
    {MSG_ETC, kMsgLibraryHasErrors},
    {MSG_ETC, kMsgLibraryInFunction},
    {MSG_ETC, kMsgLibraryIncludesItself},
    {MSG_ETC, kMsgLibraryMissing},
    {MSG_ETC, kMsgLibraryNotOnlyFunctions},
    {MSG_ETC, kMsgLineTooLong},
    {MSG_ETC, kMsgLocalWithoutVariable},
    {MSG_ETC, kMsgMustBCm},
    {MSG_ETC, kMsgNprnC0},
    {MSG_ETC, kMsgNprnC1},
    {MSG_ETC, kMsgNprnR0},
    {MSG_ETC, kMsgNprnR1},
    {MSG_ETC, kMsgNprnS0},
    {MSG_ETC, kMsgNprnS1},
    {MSG_ETC, kMsgNulChar},
    {MSG_ETC, kMsgCompileOutOfMemory},
    {MSG_ETC, kMsgTooManyStatements},
    {MSG_ETC, kMsgNumberEndsWithLetter},
    {MSG_ETC, kMsgNumberPointInExponent},
    {MSG_ETC, kMsgNumberTooLong},
    {MSG_ETC, kMsgNumberTwoExponents},
    {MSG_ETC, kMsgNumberTwoPoints},
    {MSG_ETC, kMsgOddBars},
    {MSG_ETC, kMsgOperandMissing},
    {MSG_ETC, kMsgOperatorMissing},
    {MSG_ETC, kMsgParenthesesAfterElement},
    {MSG_ETC, kMsgQuote1},
    {MSG_ETC, kMsgRedefinedBuiltIn},
    {MSG_ETC, kMsgTooComplex},
    {MSG_ETC, kMsgTooManyBars},
    {MSG_ETC, kMsgUnknownWord},
    {MSG_ETC, kMsgWrongArgumentCount},
    {MSG_ETR, kMsgASCIIa},
    {MSG_ETR, kMsgAaBI},
    {MSG_ETR, kMsgAaBN},
    {MSG_ETR, kMsgArcFN},
    {MSG_ETR, kMsgArrayInExpression},
    {MSG_ETR, kMsgBadEq},
    {MSG_ETR, kMsgBreakOutsideLoop},
    {MSG_ETR, kMsgCallFailed},
    {MSG_ETR, kMsgCharA},
    {MSG_ETR, kMsgCircleTooSmall},
    {MSG_ETR, kMsgClauseWithoutIf},
    {MSG_ETR, kMsgClrISC},
    {MSG_ETR, kMsgCnvsEq},
    {MSG_ETR, kMsgCnvsLck},
    {MSG_ETR, kMsgCnvsNon},
    {MSG_ETR, kMsgColourElementNotNumber},
    {MSG_ETR, kMsgColourListCount},
    {MSG_ETR, kMsgColourNeeded},
    {MSG_ETR, kMsgColourOutOfRange},
    {MSG_ETR, kMsgCommaNotAllowed},
    {MSG_ETR, kMsgDefinedA},
    {MSG_ETR, kMsgDiv0},
    {MSG_ETR, kMsgEmptyL},
    {MSG_ETR, kMsgFcallBI},
    {MSG_ETR, kMsgFileHT},
    {MSG_ETR, kMsgFileIOE},
    {MSG_ETR, kMsgFileDiskFull},
    {MSG_ETR, kMsgFormatMA},
    {MSG_ETR, kMsgFormatSA},
    {MSG_ETR, kMsgFormatSI},
    {MSG_ETR, kMsgFuncANM},
    {MSG_ETR, kMsgFuncBIC},
    {MSG_ETR, kMsgFuncGIND},
    {MSG_ETR, kMsgFuncIIND},
    {MSG_ETR, kMsgFuncNI},
    {MSG_ETR, kMsgIErr},
    {MSG_ETR, kMsgIllegASGN},
    {MSG_ETR, kMsgIllegFH},
    {MSG_ETR, kMsgIllegOp},
    {MSG_ETR, kMsgIllegTr},
    {MSG_ETR, kMsgIllegalRightSide},
    {MSG_ETR, kMsgIllgRGB},
    {MSG_ETR, kMsgIsArena},
    {MSG_ETR, kMsgJoin2},
    {MSG_ETR, kMsgListBA},
    {MSG_ETR, kMsgListBI},
    {MSG_ETR, kMsgListInExpression},
    {MSG_ETR, kMsgListNI},
    {MSG_ETR, kMsgLtrlL},
    {MSG_ETR, kMsgNegSqrt},
    {MSG_ETR, kMsgNoCS},
    {MSG_ETR, kMsgOutOfMemory},
    {MSG_ETR, kMsgSystemLibraryMissing},
    {MSG_ETR, kMsgNotArrayArgument},
    {MSG_ETR, kMsgNotInThisRunner},
    {MSG_ETR, kMsgNotListArgument},
    {MSG_ETR, kMsgNumInf},
    {MSG_ETR, kMsgOpenF1},
    {MSG_ETR, kMsgOpenF2},
    {MSG_ETR, kMsgOutOfStack},
    {MSG_ETR, kMsgPauseNotPositive},
    {MSG_ETR, kMsgPenWiS},
    {MSG_ETR, kMsgRepeatCounterNotAName},
    {MSG_ETR, kMsgRepeatZeroStep},
    {MSG_ETR, kMsgSinA},
    {MSG_ETR, kMsgSubstrA},
    {MSG_ETR, kMsgTaskFu},
    {MSG_ETR, kMsgTaskFuB},
    {MSG_ETR, kMsgTaskFuI},
    {MSG_ETR, kMsgTaskMN},
    {MSG_ETR, kMsgTaskMax},
    {MSG_ETR, kMsgTaskThread},
    {MSG_ETR, kMsgTaskNEQ},
    {MSG_ETR, kMsgTaskNIND},
    {MSG_ETR, kMsgTypeA},
    {MSG_ETR, kMsgUndefF},
    {MSG_ETR, kMsgVarCAU},
    {MSG_ETR, kMsgVarCLU},
    {MSG_ETR, kMsgVarCU},
    {MSG_ETR, kMsgVarGAU},
    {MSG_ETR, kMsgVarGLU},
    {MSG_ETR, kMsgVarGU},
    {MSG_ETR, kMsgVarLAU},
    {MSG_ETR, kMsgVarLLU},
    {MSG_ETR, kMsgVarLU},
    {MSG_ETR, kMsgWantL3},
    {MSG_ETR, kMsgWantLD},
    {MSG_ETR, kMsgWantLst},
    {MSG_ETR, kMsgWantP},
    {MSG_ETR, kMsgWhileEx},
    {MSG_ETR, kMsgPenEq},
    {MSG_ETR, kMsgPenNM1},
    {MSG_ETR, kMsgPenNMF},
    {MSG_ETR, kMsgPenCNN1},
    {MSG_ETR, kMsgPenSNN1},
    {MSG_ETR, kMsgPenCAS},
    {MSG_ETR, kMsgPenSAS},
    {MSG_ETR, kMsgPenSNLI},
    {MSG_ETR, kMsgPenSNU},
    {MSG_ETR, kMsgNoSprite},
    {MSG_ETR, kMsgPenRDI},
    {MSG_ETR, kMsgPenSF},
    {MSG_ETR, kMsgAnimationSpeed},
    {MSG_ETR, kMsgPenFND},
    {MSG_ETR, kMsgPenFND2},
    {MSG_ETR, kMsgPenFNDS},
    {MSG_ETR, kMsgPenFNDA},
    {MSG_ETR, kMsgPenFNDM},
    {MSG_ETR, kMsgPenML2},
    {MSG_ETR, kMsgPenME1E},
    {MSG_ETR, kMsgPenME2E},
    {MSG_ETR, kMsgCnvsOPN},
    {MSG_ETR, kMsgBigNum},
    {MSG_ETR, kMsgPicNst},
    {MSG_ETR, kMsgPicFl},
    {MSG_ETR, kMsgPicEq},
    {MSG_ETR, kMsgScalW2},
    {MSG_ETR, kMsgStmpNC},
    {MSG_ETR, kMsgStmpEq},
    {MSG_ETR, kMsgStmpBFN},
    {MSG_ETR, kMsgNoGModel},
    {MSG_ETR, kMsgSprtPc},
    {MSG_ETR, kMsgSprtFl},
    {MSG_ETR, kMsgSprtEq},
    {MSG_ETR, kMsgSprtNGM},
    {MSG_ETR, kMsgSprtALS},
    {MSG_ETR, kMsgSprtBCT},
    {MSG_ETR, kMsgSprtBFN},
    {MSG_ETR, kMsgSprtNDA},
    {MSG_ETR, kMsgSprtErr},
    {MSG_ETR, kMsgIsCanvas},
    {MSG_ETR, kMsgWantL2},
    {MSG_ETR, kMsgFillNan},
    {MSG_ETR, kMsgFillNst},
    {MSG_ETR, kMsgFillNpat},
    {MSG_ETR, kMsgFillBRow},
    {MSG_ETR, kMsgFillCnl},
    {MSG_ETR, kMsgFillBCol},
    {MSG_ETR, kMsgFillNnum},
    {MSG_ETR, kMsgFillNer},
    {MSG_ETR, kMsgFillNrt},
    {MSG_ETR, kMsgTextNC},
    {MSG_ETR, kMsgTextEq},
    {MSG_ETR, kMsgTextSz},
    {MSG_ETR, kMsgTextFt1},
    {MSG_ETR, kMsgTextFt2},
    {MSG_ETR, kMsgTextFt3},
    {MSG_ETR, kMsgPrtNC},
    {MSG_ETR, kMsgBiNCNVS},
    {MSG_ETR, kMsgBmpNF},
    {MSG_ETR, kMsgBmpNL},
    {MSG_ETR, kMsgBmpRE},
    {MSG_ETR, kMsgBmpBF},
    {MSG_ETR, kMsgBmpSR8},
    {MSG_ETR, kMsgGifNF},
    {MSG_ETR, kMsgGifNL},
    {MSG_ETR, kMsgGifRE},
    {MSG_ETR, kMsgGifBF},
    {MSG_ETR, kMsgImpFNE},
    {MSG_ETR, kMsgImpIF},
    {MSG_ETR, kMsgImpESP},
    {MSG_ETR, kMsgImpNV},
    {MSG_ETR, kMsgImpEq},
    {MSG_ETR, kMsgWavNF},
    {MSG_ETR, kMsgWavNL},
    {MSG_ETR, kMsgWavRE},
    {MSG_ETR, kMsgTxtNF},
    {MSG_ETR, kMsgTxtRE},
    {MSG_ETR, kMsgSndSA},
    {MSG_ETR, kMsgSndNE},
};

} // namespace q9
