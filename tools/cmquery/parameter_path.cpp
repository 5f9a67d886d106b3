/*
 * Turns a dotted PARAM into segments, matches those against what exists below an entry, and turns
 * a match back into text. Parsing settles only where the quotes and dots fall; which segments join
 * into one name is decided later by asking a NameSource. PathText runs the first two steps on its
 * own result, so the three must change together.
 */
#include "parameter_path.h"

#include "escape.h"
#include "failure.h"

namespace cmquery {

namespace {

std::string Joined(const std::vector<std::string>& segments, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += (i == from ? "" : ".") + segments[i];
    return text;
}

// A quote inside a name, as in "it's", needs no quoting: the parser looks for an opening quote
// only where a segment starts.
bool NeedsQuotes(const std::string& name) {
    return name.empty() || name[0] == '\'' || name.find('.') != std::string::npos;
}

std::string Quoted(const std::string& name) {
    std::string text = "'";
    for (char c : name)
        text += c == '\'' ? "''" : std::string(1, c);
    return text + "'";
}

// A quoted segment from text[start], its opening quote; returns the
// position after its closing one.
size_t ReadQuoted(const std::string& text, size_t start, std::string* name) {
    // A doubled quote stands for one and is skipped as a pair. For 'a''b'.c from position 0, the
    // name becomes a'b and the result is 6, the position of the dot.
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            *name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            *name += '\'';
            ++i;
        } else {
            return i + 1;
        }
    }
    throw UsageError("PARAM \"" + Escaped(text) + "\" has a quote that is not closed");
}

bool HasEmptySegment(const std::string& text) {
    return !text.empty() && text.find('\'') == std::string::npos &&
           (text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos);
}

} // namespace

ParameterPath ParseParameterPath(const std::string& text) {
    ParameterPath path;
    // "p." becomes the single segment "p.". Marking it quoted stops PathText from accepting such
    // text as a plain path.
    if (HasEmptySegment(text)) {
        path.segments.push_back(text);
        path.quoted = true;
        return path;
    }
    size_t at = 0;
    for (;;) {
        std::string name;
        if (at < text.size() && text[at] == '\'') {
            at = ReadQuoted(text, at, &name);
            path.quoted = true;
            if (at < text.size() && text[at] != '.')
                throw UsageError("PARAM \"" + Escaped(text) + "\" goes on after a closing quote");
        } else {
            const size_t dot = text.find('.', at);
            const size_t end = dot == std::string::npos ? text.size() : dot;
            name = text.substr(at, end - at);
            // Reached for an empty PARAM, and for an empty segment in a path that has a quote
            // somewhere.
            if (name.empty())
                throw UsageError("PARAM \"" + Escaped(text) + "\" names no parameter");
            at = end;
        }
        path.segments.push_back(name);
        if (at == text.size())
            return path;
        // Both branches above stop at the end of the text or on a dot, so this steps over exactly
        // one character.
        ++at; // the dot
        if (at == text.size())
            throw UsageError("PARAM \"" + Escaped(text) + "\" names no parameter");
    }
}

bool ReadPath(const ParameterPath& path, NameSource& names, Reading* reading) {
    const std::vector<std::string>& s = path.segments;
    const size_t last = s.size() - 1;
    reading->groups.clear();
    size_t i = 0;
    // For plain "a.b.c" this asks for the parm "a.b.c", then the characteristic "a", then "a.b".
    // If "a.b" is the one found, the loop ends and the parm is "c". The last segment is never used
    // for a characteristic.
    while (i < last) {
        if (!path.quoted) {
            reading->parm = Joined(s, i, s.size());
            if (names.HasParm(reading->groups, &reading->parm))
                return true;
        }
        // Quoted: the next segment is the characteristic. Plain: the
        // shortest run of segments that names one.
        const size_t longest = path.quoted ? i : last - 1;
        size_t end = i;
        std::string group = s[i];
        while (!names.HasGroup(reading->groups, &group)) {
            // No run starting here names a characteristic, so the shortest one, a single segment,
            // is reported as missing.
            if (++end > longest) {
                reading->parm = s[i];
                return false;
            }
            group = Joined(s, i, end + 1);
        }
        reading->groups.push_back(group);
        i = end + 1;
    }
    // A parm that is not there yet keeps the name given.
    reading->parm = s[last];
    // The result is not needed: the call is made for the spelling it may put into the parm, and a
    // missing parm is still a valid reading.
    names.HasParm(reading->groups, &reading->parm);
    return true;
}

// Needs at least one segment, which ParseParameterPath guarantees whenever it returns.
Reading NewReading(const ParameterPath& path) {
    Reading reading;
    reading.groups.assign(path.segments.begin(), path.segments.end() - 1);
    reading.parm = path.segments.back();
    return reading;
}

std::string PathText(const Reading& reading, NameSource& names) {
    std::vector<std::string> segments = reading.groups;
    segments.push_back(reading.parm);
    const std::string plain = Joined(segments, 0, segments.size());
    bool plainReadsBack = false;
    try {
        const ParameterPath parsed = ParseParameterPath(plain);
        Reading back;
        // Suppose the characteristic "a" has a parm "b" and the entry also has a parm "a.b". Plain
        // "a.b" reads back as the latter, so the comparison fails and the path for the former has
        // to be quoted.
        plainReadsBack = !parsed.quoted && ReadPath(parsed, names, &back) && back == reading;
    } catch (const UsageError&) {
        // Not a plain path at all (an empty name, a leading quote).
    }
    if (plainReadsBack)
        return plain;
    bool anyQuoted = false;
    for (const std::string& name : segments)
        anyQuoted = anyQuoted || NeedsQuotes(name);
    std::string text;
    for (size_t i = 0; i < segments.size(); ++i) {
        // When no name needs quotes by itself, the last one gets them anyway, giving a.'b'. One
        // quoted segment is enough to have the whole path read segment by segment.
        const bool quote = NeedsQuotes(segments[i]) || (!anyQuoted && i + 1 == segments.size());
        text += (i == 0 ? "" : ".") + (quote ? Quoted(segments[i]) : segments[i]);
    }
    return text;
}

} // namespace cmquery
