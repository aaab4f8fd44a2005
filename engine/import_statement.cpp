// The Import statement: Import name, file [, options]. The file's extension decides what it
// becomes: .BMP, .GIF and .PNG files frames of a picture, a .WAV file a named sound, a .TXT
// file a list of its lines in a variable.
//
// Import picture, "file.bmp" [, anchor=[x,y]] [, dir=D] [, frame=N] [, invisible=[r,g,b]]
//                            [, scale=[sx,sy]]
// Import sound, "file.wav"
// Import variable, "file.txt"
#include "engine/drawing_engine.h"
#include "engine/media_files.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/statement_options.h"
#include "graphics/bmp_file.h"
#include "graphics/gif_file.h"
#include "graphics/pen.h"
#include "graphics/png_file.h"
#include "graphics/run_surface.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/program_paths.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <strings.h>

namespace q9 {

namespace {

// Holds what the options after the file name gave. Anchor and Invisible are optional because "not
// given" must differ from any value: without them the decoder's anchor and a GIF's own transparent
// colour stay. Frame -1 means no number was asked for.
struct ImportOptions {
    std::optional<std::pair<int, int>> Anchor;
    double Direction = 0;
    int Frame = -1;
    std::optional<uint32_t> Invisible;
    double ScaleX = 1;
    double ScaleY = 1;
};

// The two numbers of a list option such as anchor=[x, y]; false with wantLst, wantL2 or wantLD
// naming the option.
bool ReadPair(const Q9_Value &value, const char *option, double pair[2], TaskContext *task) {
    // The list is borrowed from 'value', so it is used only while the caller's value lives.
    if (!value.IsList() || !value.List()) {
        task->SetErrorMsg(kMsgWantLst, option);
        return false;
    }
    const Q9_List &list = *value.List();
    if (list.Length() != 2) {
        task->SetErrorMsg(kMsgWantL2, option);
        return false;
    }
    // A cell may be a number or a string holding one, so ["3", 4] is accepted. When the second
    // cell fails, pair[0] is already written; the caller drops the pair on false.
    for (int i = 0; i < 2; ++i) {
        const Q9_Var *cell = list.Peek(i);
        if (cell && cell->Type == Q9T_NUMBER)
            pair[i] = cell->Num;
        else if (!(cell && cell->Type == Q9T_STRING && HoldsNumber(cell->Str, pair[i]))) {
            task->SetErrorMsg(kMsgWantLD, option);
            return false;
        }
    }
    return true;
}

// Reads dir= and frame=. Infinite and NaN values are refused here, so the caller can round or
// store the number without a further test.
bool ReadNumberOption(const Q9_Value &value, double &number, TaskContext *task) {
    if (value.IsList()) {
        task->SetErrorMsg(kMsgListInExpression);
        return false;
    }
    number = NumberFromValue(value);
    if (!std::isfinite(number)) {
        task->SetErrorMsg(kMsgBigNum, number);
        return false;
    }
    return true;
}

// Evaluates one name=value argument and stores the result in 'options'. False ends the statement
// before any file is read.
bool ReadImportOption(Q9_ObjNode *argument, ImportOptions &options, TaskContext *task) {
    if (!IsOption(argument)) {
        task->SetErrorMsg(kMsgImpEq);
        return false;
    }
    // The value is evaluated before the name is looked at, so a faulty expression is reported
    // ahead of an unknown option.
    Q9_Value value = EvalExpr(argument->Right);
    if (!value.Ok()) return false;
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return false;
    }
    const char *name = argument->Left->LowerName();
    if (std::strcmp(name, "invisible") == 0) {
        uint32_t colour = 0;
        if (!ReadColourOption(value, "invisible", colour, task)) return false;
        options.Invisible = colour;
        return true;
    }
    if (std::strcmp(name, "scale") == 0)
        return ReadScaleOption(value, "IMPORT", options.ScaleX, options.ScaleY, task);
    if (std::strcmp(name, "anchor") == 0) {
        double pair[2];
        if (!ReadPair(value, "anchor", pair, task)) return false;
        // Rounded to whole pixels, half away from zero: anchor=[10.4, 20.6] becomes (10, 21).
        options.Anchor = std::make_pair(PixelRound(pair[0]), PixelRound(pair[1]));
        return true;
    }
    double number = 0;
    if (std::strcmp(name, "dir") == 0) {
        if (!ReadNumberOption(value, number, task)) return false;
        options.Direction = number;
        return true;
    }
    if (std::strcmp(name, "frame") == 0) {
        if (!ReadNumberOption(value, number, task)) return false;
        // Negative numbers fold into the single mark -1, so frame=-5 acts like no frame at all,
        // while -0.4 rounds to 0 and is frame 0.
        options.Frame = PixelRound(number) < 0 ? -1 : PixelRound(number);
        return true;
    }
    task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
    return false;
}

// Chooses the message for a failed picture. 'gif' false covers both BMP and PNG, which share the
// BMP messages. Results that break out of the switch end as the bad-format message, so ReadImages
// handles None and Cancelled before it calls this.
const char *ReaderMessage(ImageFileError error, bool gif) {
    switch (error) {
    case ImageFileError::NotFound:
        return gif ? kMsgGifNF : kMsgBmpNF;
    case ImageFileError::NoData:
        return gif ? kMsgGifNL : kMsgBmpNL;
    case ImageFileError::ReadError:
        return gif ? kMsgGifRE : kMsgBmpRE;
    case ImageFileError::Depth:
        return kMsgBmpSR8;
    case ImageFileError::OutOfMemory:
        return kMsgOutOfMemory;
    case ImageFileError::BadFormat:
    case ImageFileError::Cancelled: // the task stops: no message is shown
    case ImageFileError::None:
        break;
    }
    return gif ? kMsgGifBF : kMsgBmpBF;
}

// The bytes of the file a program names, with the readers' spare bytes after them: from the
// disk, or from the archive played (which never reads the disk beyond its private folder).
// False when the name was refused (the task's error is set); else 'error' tells how reading
// went (Cancelled when the task was asked to stop while the file was read).
bool ReadNamedFile(const std::string &file, size_t least, std::vector<uint8_t> &bytes,
                   ImageFileError &error, TaskContext *task) {
    // The outcome travels on two channels: the return value tells whether the name was accepted,
    // 'error' how the reading went. Callers must test both.
    const Q9_FileToRead target = TaskFileToRead(file, task);
    switch (target.From) {
    case Q9_FileToRead::Source::Path:
        error = ReadWholeFile(target.Path, least, bytes, task->StopToken());
        return true;
    case Q9_FileToRead::Source::Bytes:
        error = CopyWholeFile(target.Bytes, least, bytes);
        return true;
    // Not an error here: the caller gets NotFound and words it for its own kind of file.
    case Q9_FileToRead::Source::Missing:
        error = ImageFileError::NotFound;
        return true;
    case Q9_FileToRead::Source::Refused:
        break;
    }
    return false;
}

// The decoder is chosen by the lower-case extension, not by the file's content. A GIF may give
// several images. The other two kinds give one, and its slot must exist before images[0] is passed
// on, hence the resize.
ImageFileError DecodeImages(const std::string &kind, const std::vector<uint8_t> &bytes,
                            std::vector<DecodedImage> &images, CancelToken stop) {
    if (kind == "gif") return DecodeGif(bytes.data(), bytes.size(), images, stop);
    images.resize(1);
    if (kind == "png") return DecodePng(bytes.data(), bytes.size(), images[0], stop);
    return DecodeBmp(bytes.data(), bytes.size(), images[0], stop);
}

// The images of a picture file; false after the reader's message with the file's name, or
// when the task was asked to stop while the file was read (it then stops).
bool ReadImages(const std::string &kind, const std::string &file, const ImportOptions &options,
                std::vector<DecodedImage> &images, TaskContext *task) {
    const bool gif = kind == "gif";
    std::vector<uint8_t> bytes;
    ImageFileError error = ImageFileError::None;
    // Each decoder knows the least file of its kind.
    if (!ReadNamedFile(file, 0, bytes, error, task)) return false;
    // Reading and decoding share one 'error', so a failure of either stage goes through the same
    // checks below.
    if (error == ImageFileError::None) error = DecodeImages(kind, bytes, images, task->StopToken());
    // Tested before the messages, since ReaderMessage would turn a cancelled read into a
    // bad-format error.
    if (error == ImageFileError::Cancelled) {
        task->StopInStatement();
        return false;
    }
    if (error != ImageFileError::None) {
        task->SetErrorMsg(ReaderMessage(error, gif), file.c_str());
        return false;
    }
    for (DecodedImage &image : images) {
        // A BMP (or PNG) image has the invisible colour, white unless given; GIF frames keep
        // their own unless it is given.
        if (!gif || options.Invisible) image.Transparent = options.Invisible.value_or(0xFFFFFF);
        if (options.Anchor)
            image.AnchorX = options.Anchor->first, image.AnchorY = options.Anchor->second;
    }
    return true;
}

// Works in the order name, options, surface, file, frames. A failure in the first four leaves the
// picture as it was; a stop during the last step keeps the frames already added.
void ImportPicture(Q9_Statement *statement, const std::string &kind, const std::string &file,
                   TaskContext *task) {
    std::string name;
    if (!EvalString(statement->Args[0], name)) return;
    ImportOptions options;
    // Arguments 0 and 1 are the picture's name and the file, so options start at 2. A repeated
    // dir= or frame= replaces the earlier value.
    for (int i = 2; i < statement->NumArgs; ++i) {
        if (!ReadImportOption(statement->Args[i], options, task)) return;
    }
    // Pictures live on the run's surface. The test comes before the file is read, so a run without
    // one does no reading in vain.
    RunSurface *surface = task->World->Surface.get();
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Import");
        return;
    }
    std::vector<DecodedImage> images;
    if (!ReadImages(kind, file, options, images, task)) return;
    const CancelToken stop = task->StopToken();
    for (size_t i = 0; i < images.size(); ++i) {
        // Each image takes milliseconds to cut out; a file may give hundreds.
        if (stop.Requested()) {
            task->StopInStatement();
            return;
        }
        DecodedImage &image = images[i];
        const Q9_Rect whole{0, 0, image.Width, image.Height};
        Q9_Rect cut;
        FramePtr frame = CutOutFrame(image.Pixels.data(), image.Width, image.Width, image.Height,
                                     image.Transparent, whole, options.ScaleX, options.ScaleY,
                                     image.AnchorX, image.AnchorY, cut);
        image.Pixels = {};
        // With frame=5 a GIF of three images gets the numbers 5, 6 and 7. Without frame= each
        // image passes -1.
        const int number = options.Frame < 0 ? -1 : options.Frame + static_cast<int>(i);
        // The lock is taken for each image and only after the slow cutting out, so other users of
        // the surface get their turn between frames. The picture is looked up by name again under
        // each lock, not kept across the release.
        std::lock_guard<std::recursive_mutex> guard(surface->Lock());
        surface->MakePicture(name).AddFrame(options.Direction, number, std::move(frame));
    }
}

// Stores the file's bytes under a name without decoding them. Sounds take no options, so the
// argument count must be exactly two, and it is checked before the name is evaluated.
void ImportSound(Q9_Statement *statement, const std::string &file, TaskContext *task) {
    if (statement->NumArgs != 2) {
        task->SetErrorMsg(kMsgImpESP);
        return;
    }
    std::string name;
    if (!EvalString(statement->Args[0], name)) return;
    RunSurface *surface = task->World->Surface.get();
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Import");
        return;
    }
    // Shared ownership lets the surface keep the bytes after this statement has ended; they are
    // moved to it once the read succeeds.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    ImageFileError error = ImageFileError::None;
    if (!ReadNamedFile(file, kLeastWavFile, *bytes, error, task)) return;
    switch (error) {
    case ImageFileError::None:
        surface->StoreSound(name, std::move(bytes));
        break;
    case ImageFileError::Cancelled:
        task->StopInStatement();
        break;
    case ImageFileError::NotFound:
        task->SetErrorMsg(kMsgWavNF, file.c_str());
        break;
    case ImageFileError::NoData:
        task->SetErrorMsg(kMsgWavNL, file.c_str());
        break;
    case ImageFileError::OutOfMemory:
        task->SetErrorMsg(kMsgOutOfMemory);
        break;
    default:
        task->SetErrorMsg(kMsgWavRE, file.c_str());
        break;
    }
}

// Stores the list in the task's local variable of the node's name.
void AssignLocalList(Q9_ObjNode *variable, Q9_List *list, TaskContext *task) {
    // An existing cell is changed in place; otherwise a new local is made. Either way the list is
    // handed over and the caller must not free it.
    if (Q9_Var *cell = task->Locals->Find(variable->LowerName())) {
        cell->SetList(list);
        return;
    }
    task->Locals->Set(variable->LowerName(), Q9_Var::MakeList(list), true, true);
}

// Unlike the other kinds, the first argument is not evaluated: it must be a plain name, because it
// is the variable to assign. A stop leaves that variable untouched, while a failed read still
// assigns an empty list before the error is set.
void ImportText(Q9_Statement *statement, const std::string &file, TaskContext *task) {
    Q9_ObjNode *variable = statement->Args[0];
    // Checked before the count, so a wrong target is reported first when both are wrong.
    if (!variable || variable->Type != NK_NAME) {
        task->SetErrorMsg(kMsgImpNV);
        return;
    }
    if (statement->NumArgs != 2) {
        task->SetErrorMsg(kMsgImpESP);
        return;
    }
    std::vector<uint8_t> bytes;
    const CancelToken stop = task->StopToken();
    ImageFileError error = ImageFileError::None;
    if (!ReadNamedFile(file, 1, bytes, error, task)) return;
    std::optional<std::vector<std::string>> lines;
    if (error == ImageFileError::None) lines = SplitTextLines(bytes, stop);
    // SplitTextLines gives none only when it was cancelled, so a good read without lines means the
    // task must stop. An empty result would be a list of no lines instead.
    if (error == ImageFileError::Cancelled || (error == ImageFileError::None && !lines)) {
        task->StopInStatement();
        return;
    }
    // Owned here until the assignment, so the early return on a stop frees a half-built list.
    auto list = std::make_unique<Q9_List>();
    if (lines) {
        for (size_t i = 0; i < lines->size(); ++i) {
            if (i % kCancelBlock == 0 && stop.Requested()) {
                task->StopInStatement();
                return;
            }
            list->Append(Q9_Var::MakeString((*lines)[i]));
        }
    }
    // Assigned before the messages below, so after a failed read the variable holds an empty list
    // and not its old value.
    AssignLocalList(variable, list.release(), task);
    if (error == ImageFileError::ReadError)
        task->SetErrorMsg(kMsgTxtRE, file.c_str());
    else if (error == ImageFileError::OutOfMemory)
        task->SetErrorMsg(kMsgOutOfMemory);
    else if (error != ImageFileError::None)
        task->SetErrorMsg(kMsgTxtNF, file.c_str());
}

// Evaluates the file name first, although it is the second argument, because the extension decides
// whether the first is a string to evaluate or a variable to assign. The statement must bring at
// least two arguments.
void ExecImport(Q9_Statement *statement, TaskContext *task) {
    std::string file;
    if (!EvalString(statement->Args[1], file)) return;
    // The last dot counts: "a.b.PNG" has the extension "PNG". A dot in a folder name counts too,
    // so "my.dir/file" gives "dir/file" and ends in the unknown-extension message.
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        task->SetErrorMsg(kMsgImpFNE, file.c_str());
        return;
    }
    const std::string extension = file.substr(dot + 1);
    // Only this copy is lowered for the comparisons; 'extension' keeps its spelling for the
    // message.
    std::string kind = extension;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    for (char &c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind == "bmp" || kind == "gif" || kind == "png")
        return ImportPicture(statement, kind, file, task);
    if (kind == "wav") return ImportSound(statement, file, task);
    if (kind == "txt") return ImportText(statement, file, task);
    task->SetErrorMsg(kMsgImpIF, extension.c_str());
}

} // namespace

// Walks the bytes once, collecting a line until a terminator. "a\r\nb\n\nc" gives a, b, an empty
// line and c; "a\n" gives just a. Empty input gives an empty list without looking at the token.
std::optional<std::vector<std::string>> SplitTextLines(const std::vector<uint8_t> &bytes,
                                                       CancelToken cancel) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < bytes.size()) {
        if (i % kCancelBlock == 0 && cancel.Requested()) return std::nullopt;
        const char c = static_cast<char>(bytes[i++]);
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        // 'i' already stands on the byte after the carriage return, so a following line feed is
        // skipped here and the pair ends one line, not two.
        if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
        lines.push_back(std::move(line));
        // A moved-from string has an unspecified value, so it must be cleared before the next line
        // is collected.
        line.clear();
    }
    // A terminator at the very end does not start another line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void RegisterImportStatement() {
    SetStatementExecutor(OP_IMPORT, ExecImport);
}

} // namespace q9
