/*
 * Reads reference entries from text with a small state machine driven line by line. ReadHelpSource
 * splits the text and feeds SourceReader, whose current section decides what a line means; an
 * entry is checked for completeness when the next one starts or when Finish is called. Entries
 * gather in a local list and reach the caller only if the whole file was read without a fault.
 * Comparing them with the registered items is a separate step, CheckHelpEntries, which can take
 * the entries of several files together.
 */
#include "reference/help_source.h"

#include "core/messages.h"

#include <cstring>
#include <set>

namespace q9 {
namespace {

// None holds after '@', after the one-line syntax and summary, and after an example has ended;
// text met in that state is a fault.
enum class Section { None, Text, Example, Messages };

// The result is a view into the same characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// substr cuts the length to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The catalogue entry of 'key' in 'category', or none.
const MsgEntry *FindMessage(int32_t category, std::string_view key) {
    // The entry with Lang 1 ends the table and is the only stop of this loop.
    for (const MsgEntry *m = MsgCatalogue(); m->Lang != 1; ++m) {
        if (m->Lang == 0 && m->Category == category && key == m->Key) return m;
    }
    return nullptr;
}

// A key as written in an entry: "48", "evalNoTsk" or "ETC:2". A bare key that names both a
// run-time and a compile-time text is refused (ambiguous): the entry must say which it means.
const MsgEntry *ResolveMessage(std::string_view written, bool &ambiguous) {
    static const struct {
        const char *Prefix;
        int32_t Category;
    } kCategories[] = {{"ETR:", MSG_ETR}, {"ETC:", MSG_ETC}, {"EDI:", MSG_EDI}};
    ambiguous = false;
    // A prefix confines the search to its category: "ETC:2" looks for "2" in MSG_ETC and yields
    // none if it is missing there, without trying the others.
    for (const auto &c : kCategories) {
        if (StartsWith(written, c.Prefix))
            return FindMessage(c.Category, written.substr(std::strlen(c.Prefix)));
    }
    const MsgEntry *runTime = FindMessage(MSG_ETR, written);
    const MsgEntry *compile = FindMessage(MSG_ETC, written);
    // Null is returned both for an ambiguous and for an unknown key; this flag is what lets the
    // caller tell them apart.
    ambiguous = runTime && compile;
    if (ambiguous) return nullptr;
    if (runTime || compile) return runTime ? runTime : compile;
    // Reached only when neither error category has the key, so a key shared by an error and an
    // environment text means the error.
    return FindMessage(MSG_EDI, written);
}

// Reads one file, line by line; every fault ends the reading.
class SourceReader {
public:
    // Keeps a view of the name and a reference to the list, so both must outlive the reader. The
    // list must start empty, because its last element is taken as the entry being read.
    SourceReader(std::string_view fileName, std::vector<Q9_HelpEntry> &out)
        : file(fileName), entries(out) {}

    bool Line(std::string_view line) {
        // Counted before anything can fail, so the first line is 1 and a fault names the line at
        // hand.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before all else, so that lines of the program starting with '#' or looking like
        // "text:" are kept. "messages:" must match the whole line, which is why the carriage
        // return goes first.
        if (section == Section::Example && line != "messages:" && !StartsWith(line, "@")) {
            entries.back().Example.append(line).append("\n");
            return true;
        }
        if (section == Section::Example) EndExample();
        if (StartsWith(line, "#")) return true;
        if (StartsWith(line, "@")) return StartEntry(Trim(line.substr(1)));
        if (entries.empty()) {
            if (Trim(line).empty()) return true;
            return Fail("text before the first entry (an entry starts with @Name)");
        }
        // Only a known section word in the first column opens a section; "Note: see below" or an
        // indented "text:" stays ordinary content.
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                const std::string_view word = line.substr(0, colon);
                if (IsSectionName(word)) return StartSection(word, Trim(line.substr(colon + 1)));
            }
        }
        return SectionLine(line);
    }

    // Must follow the last line, since no '@' comes after the last entry to have it checked. A
    // text without entries passes.
    bool Finish() {
        if (section == Section::Example) EndExample();
        return FinishEntry();
    }

    const std::string &Error() const { return error; }

private:
    static bool IsSectionName(std::string_view word) {
        return word == "syntax" || word == "summary" || word == "text" || word == "example" ||
               word == "messages";
    }

    bool Fail(const std::string &what) {
        error = std::string(file) + ":" + std::to_string(number) + ": " + what;
        return false;
    }

    bool StartEntry(std::string_view name) {
        // The previous entry is checked before the new one is added, because FinishEntry looks at
        // the last in the list.
        if (!FinishEntry()) return false;
        if (name.empty()) return Fail("an entry needs a name after '@'");
        Q9_HelpEntry entry;
        entry.Name = std::string(name);
        entry.File = std::string(file);
        entry.Line = number;
        entries.push_back(std::move(entry));
        section = Section::None;
        return true;
    }

    // Checks that the entry being read is whole.
    bool FinishEntry() {
        // A paragraph still being gathered has to be stored first, or an entry ending in its text
        // could be refused for having none.
        EndParagraph();
        if (entries.empty()) return true;
        const Q9_HelpEntry &e = entries.back();
        const std::string where = "the entry " + e.Name + " (line " + std::to_string(e.Line) + ")";
        if (e.Syntax.empty()) return Fail(where + " has no syntax line");
        if (e.Summary.empty()) return Fail(where + " has no summary");
        if (e.Paragraphs.empty()) return Fail(where + " has no text");
        if (Trim(e.Example).empty()) return Fail(where + " has no example");
        return true;
    }

    bool StartSection(std::string_view word, std::string_view rest) {
        EndParagraph();
        Q9_HelpEntry &e = entries.back();
        // Syntax and summary keep this state, so a second line below them is a fault and not a
        // continuation.
        section = Section::None;
        if (word == "syntax" || word == "summary") {
            if (rest.empty()) return Fail(std::string(word) + ": needs its text on the same line");
            if (word == "syntax") {
                e.Syntax.emplace_back(rest);
                return true;
            }
            if (!e.Summary.empty()) return Fail("a second summary");
            e.Summary = std::string(rest);
            return true;
        }
        if (!rest.empty()) return Fail(std::string(word) + ": starts lines of its own below it");
        if (word == "text") section = Section::Text;
        if (word == "messages") section = Section::Messages;
        if (word == "example") {
            // An example runs until "messages:" or '@', so a second one can only be met after the
            // messages of the same entry.
            if (!e.Example.empty()) return Fail("a second example");
            section = Section::Example;
        }
        return true;
    }

    bool SectionLine(std::string_view line) {
        const std::string_view trimmed = Trim(line);
        switch (section) {
        case Section::Text:
            if (trimmed.empty()) {
                EndParagraph();
            } else {
                // Lines are joined by one blank: "Moves the" and "turtle." become "Moves the
                // turtle."
                if (!paragraph.empty()) paragraph += ' ';
                paragraph += trimmed;
            }
            return true;
        case Section::Messages:
            return trimmed.empty() ? true : MessageLine(trimmed);
        // Example lines never get here, as Line has already taken them.
        default:
            if (trimmed.empty()) return true;
            return Fail("a line outside any section (syntax:, summary:, text:, example:, "
                        "messages:)");
        }
    }

    bool MessageLine(std::string_view line) {
        const size_t blank = line.find_first_of(" \t");
        // Without a note blank is npos and the key is the whole line.
        const std::string_view key = line.substr(0, blank);
        bool ambiguous = false;
        const MsgEntry *message = ResolveMessage(key, ambiguous);
        if (ambiguous)
            return Fail("message key \"" + std::string(key) +
                        "\" names a run-time and a compile error: write ETR:" + std::string(key) +
                        " or ETC:" + std::string(key));
        if (!message) return Fail("unknown message key \"" + std::string(key) + "\"");
        Q9_HelpMessage m;
        // The catalogue's own key is stored, without a prefix: "ETC:2 at the end" gives Key "2",
        // Category MSG_ETC and Note "at the end".
        m.Key = message->Key;
        m.Category = message->Category;
        m.Text = message->Text;
        if (blank != std::string_view::npos) m.Note = std::string(Trim(line.substr(blank)));
        entries.back().Messages.push_back(std::move(m));
        return true;
    }

    void EndParagraph() {
        // This also protects calls made before the first entry, when there is no last element to
        // add to.
        if (paragraph.empty()) return;
        entries.back().Paragraphs.push_back(std::move(paragraph));
        // A moved-from string has no specified content, so it is emptied before the next
        // paragraph.
        paragraph.clear();
    }

    // Blank lines between the example and what follows are not part of the program.
    void EndExample() {
        std::string &example = entries.back().Example;
        // Two line ends in a row mean an empty last line: "a\n\n\n" shrinks to "a\n". Blank lines
        // at the start stay.
        while (example.size() >= 2 && example[example.size() - 2] == '\n')
            example.pop_back();
        // An example of blank lines only has shrunk to this and is emptied, so that FinishEntry
        // reports it as lacking.
        if (example == "\n") example.clear();
        section = Section::None;
    }

    std::string_view file;
    std::vector<Q9_HelpEntry> &entries;
    Section section = Section::None;
    std::string paragraph;
    std::string error;
    int number = 0;
};

} // namespace

bool ReadHelpSource(std::string_view text, std::string_view fileName,
                    std::vector<Q9_HelpEntry> &entries, std::string &error) {
    std::vector<Q9_HelpEntry> read;
    SourceReader reader(fileName, read);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line end; start then passes the size and the loop stops. A
        // final line end adds no extra line.
        if (end == std::string_view::npos) end = text.size();
        if (!reader.Line(text.substr(start, end - start))) {
            error = reader.Error();
            return false;
        }
        start = end + 1;
    }
    if (!reader.Finish()) {
        error = reader.Error();
        return false;
    }
    for (Q9_HelpEntry &entry : read)
        entries.push_back(std::move(entry));
    return true;
}

// The pointer refers into the list itself and holds only while that list is not changed.
const Q9_MenuItem *FindHelpItem(const std::vector<Q9_MenuItem> &items, std::string_view name) {
    for (const Q9_MenuItem &item : items) {
        if (name == item.Name) return &item;
    }
    return nullptr;
}

const Q9_HelpEntry *FindHelpEntry(const std::vector<Q9_HelpEntry> &entries, std::string_view name) {
    for (const Q9_HelpEntry &entry : entries) {
        if (entry.Name == name) return &entry;
    }
    return nullptr;
}

Q9_HelpCheck CheckHelpEntries(const std::vector<Q9_HelpEntry> &entries,
                              const std::vector<Q9_MenuItem> &items) {
    Q9_HelpCheck check;
    std::set<std::string> seen;
    for (const Q9_HelpEntry &entry : entries) {
        const std::string where = entry.File + ":" + std::to_string(entry.Line) + ": ";
        if (!FindHelpItem(items, entry.Name))
            check.Errors.push_back(where + entry.Name +
                                   " is neither a statement nor a built-in function (names are "
                                   "written exactly as registered)");
        // Unregistered names are recorded too, so a name both unknown and repeated gives both
        // errors.
        if (!seen.insert(entry.Name).second)
            check.Errors.push_back(where + "a second entry for " + entry.Name);
    }
    for (const Q9_MenuItem &item : items) {
        // Names compare with their case, so an entry for Width does not cover the function width.
        if (seen.count(item.Name)) continue;
        (item.IsFunction ? check.MissingFunctions : check.MissingStatements).push_back(item.Name);
    }
    return check;
}

} // namespace q9
