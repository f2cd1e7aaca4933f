// The pre-3.0 converter: old-vocabulary tables, its own line reader, classifier and number
// reader, the statement parse into a scratch record, and the assembly of the converted text.
#include "script/ScriptConvert20to30.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "script/Parser.h"
#include "script/ParserTables.h"
#include "script/ScriptConvert20to30Rules.h"
#include "script/CommandTables.h"
#include "script/ScriptText.h"

namespace qorv {

using convert20::OldParameter;
using convert20::OldStatement;
using convert20::PendingAttachment;
using script::Duplicate;
using script::Equals;

namespace {

// The vocabulary of scripts before version 3.0, in the order the tables are built.
const CHAR8 *const kOldTemplates[] = {
    "character:bindmodel(name=$,modelname=$)",
    "character:bow(name=$,style=normal,speed=1.0,level=30.0,wait=yes)",
    "character:byebye(name=$,hand=right,speed=1.0,degree=1.0,times=3,style=normal,withpose=on,"
    "wait=yes)",
    "character:casting(name=$)",
    "character:changemodel(name=$,modelname=$)",
    "character:changeparts(modelname=$,parts=$,partsname=$)",
    "character:closekeyframe(name=$,keyframename=$)",
    "character:closemodel(modelname=$)",
    "character:crossingmodel(modelname=$,modelname1=$,modelname2=$,k=0.5)",
    "character:crossingparts(modelname=$,parts=$,km=0.5,kc=0.5,adjustx=0.0,adjusty=0.0,"
    "adjustz=0.0,adjustscale=0.0)",
    "character:definepose(name=$,pose=$,joint=$,rotx=0.0,roty=0.0,rotz=0.0,movex=0.0,movey=0.0,"
    "movez=0.0)",
    "character:definesequencepose(name=$,sequencepose=$,pose=$,time=1.0,speed=1.0,style=servo)",
    "character:deletepose(name=$,pose=$)",
    "character:deletesequencepose(name=$,sequencepose=$)",
    "character:expression(name=$,type=neutral,degree=1.0,time=1.0,wait=yes)",
    "character:gaze(name=$,pitch=0.0,yaw=0.0,roll=0.0,style=servo,speed=1.0,wait=yes)",
    "character:keyframe(name=$,keyframename=$,preresettime=1.0,resettime=1.0,stopmode=reset,"
    "yscale=1.0,xzscale=1.0,speedratio=1.0,repeat=1.0,wait=yes)",
    "character:look(name=$,what=$,style=normal,track=on,speed=1.0,wait=yes)",
    "character:openkeyframe(name=$,keyframename=$,filename=$)",
    "character:openmodel(modelname=$,filename=$)",
    "character:openparts(partsname=$,filename=$)",
    "character:openmouth(name=$,state=on,level=1.0,speed=1.0,wait=yes)",
    "character:pose(name=$,pose=$,style=servo,speed=1.0,time=1.0,wait=yes)",
    "character:position(name=$,x=0.0,y=0.0,z=0.0,d=0.0,posture=standing)",
    "character:resetparts(modelname=$)",
    "character:setvoice(name=$,voicetype=$,adjustlevel=1.0,adjustlpf=0.8)",
    "character:shake(name=$,state=on,level=1.0)",
    "character:step(name=$,x=0.0,z=0.0,speed=1.0,step=*,updown=0.0,bodyswing=0.0,hipswing=0.0,"
    "headswing=0.0,armswing=0.0,skipy=0.0,skipz=1.0,waistlevel=*,wait=yes)",
    "character:talk(name=$,text=,lipsensitivity=1.0,caption=,emotion=normal,rate=1.0,pitch=1.0,"
    "intonation=1.0,volume=1.0,wait=yes)",
    "character:talkfile(name=$,filename=$,lipsensitivity=1.0,caption=,emotion=normal,wait=yes)",
    "character:tumble(name=$,rotx=90.0,rotz=0.0,speed=1.0,wait=yes)",
    "character:turn(name=$,d=0.0,speed=1.0,style=normal,wait=yes)",
    "character:walk(name=$,x=0.0,y=0.0,z=10.0,d=0.0,pitch=1.0,compass=*,step=*,updown=0.0,"
    "bodyswing=0.0,hipswing=0.0,headswing=0.0,armswing=0.0,skipy=0.0,skipz=1.0,waistlevel=*,"
    "wait=yes)",
    "camera:assign(name=$)",
    "camera:movement(name=$,pan=0.0,tilt=0.0,roll=0.0,x=0.0,y=1.0,z=3.0,vangle=50.0,"
    "transition=continuous,style=servo,speed=1.0,time=1.0,wait=yes)",
    "camera:twoshot(name=$,name1=$,name2=$,transition=continuous,dolly=on,style=servo,speed=1.0,"
    "time=1.0,wait=yes,adjustpan=0.0,adjusttilt=0.0,adjustroll=0.0,adjustx=0.0,adjusty=0.0,"
    "adjustz=0.0,adjustvangle=0.0)",
    "camera:closeup(name=$,what=$,transition=continuous,dolly=on,style=servo,speed=1.0,time=1.0,"
    "wait=yes,adjustpan=0.0,adjusttilt=0.0,adjustroll=0.0,adjustx=0.0,adjusty=0.0,adjustz=0.0,"
    "adjustvangle=0.0)",
    "camera:catch(name=$,what=$,track=on,speed=1.0,adjustpan=0.0,adjusttilt=0.0,wait=yes)",
    "light:assign(name=$)",
    "light:model(name=$,type=flat,x=0.0,y=-1.0,z=0.0,r=1.0,g=1.0,b=1.0,cutoff=45.0,vx=0.0,"
    "vy=-1.0,vz=0.0,constant=1.0,linear=0.0,quadratic=0.0)",
    "set:assign(name=$)",
    "set:closemodel(name=$)",
    "set:change(name=$)",
    "prop:assign(name=$)",
    "prop:closemodel(name=$)",
    "prop:attach(name=$,charactername=$,joint=$,switch=off)",
    "prop:openimageplate(name=$,filename=$,platesizeh=1.0,platesizev=1.0)",
    "prop:openmovieplate(name=$,moviename=$,platesizeh=1.0,platesizev=1.0)",
    "prop:opendrawingplate(name=$,drawingname=$,platesizeh=1.0,platesizev=1.0)",
    "prop:position(name=$,x=0.0,y=0.0,z=0.0,pitch=0.0,yaw=0.0,roll=0.0,scale=1.0)",
    "prop:transform(name=$,tx=0.0,ty=0.0,tz=0.0,rx=0.0,ry=0.0,rz=0.0,scale=1.0,ttime=0.0,"
    "rtime=0.0,stime=0.0,wait=yes)",
    "prop:wait_transform(name=$)",
    "movie:close(name=$)",
    "movie:goto(name=$,frame=0.0)",
    "movie:play(name=$,from=0.0,to=0.0,speedratio=1.0,repeat=1.0,wait=yes)",
    "movie:playfile(filename=$,from=0.0,to=0.0,speedratio=1.0,repeat=1.0,wait=yes)",
    "movie:wait_play(name=$,frame=$)",
    "movie:wait_playfile(frame=$)",
    "sound:close(name=$)",
    "sound:mixer(source=$,action=cutin,level=0.0,fadetime=3.0,wait=no)",
    "sound:wait_mixer(source=$)",
    nullptr,
};

// Starts every converted text, and is all that convert returns for a null or blank text. Being a
// "//" line, it stands as a comment in the result.
const CHAR8 *const kNewHeader =
    "//! QORV Version 3.0  (converted to 3.0 but it needs to be corrected!)\n";

//! Both old tables; on the heap only while somebody holds them.
struct OldTables {
    // Owns the object, command and parameter texts through its rows. A row with a null objectC is
    // unused and ends the filled part.
    CommandSpec commands[SPEC_COMMAND_COUNT];
    // Holds borrowed pointers into the texts and arrays of `commands`, so it frees nothing.
    ObjectSpec objects[SPEC_OBJECT_COUNT];
    //! The commands' parameter arrays (each ended by a null-keyed entry).
    std::vector<std::unique_ptr<ParameterSpec[]>> parameterArrays;

    OldTables() = default;
    // The destructor deletes raw text pointers, so a copy would free them a second time.
    OldTables(const OldTables &) = delete;
    OldTables &operator=(const OldTables &) = delete;
    // Texts are freed through the command rows alone, since the object table points at the same
    // ones; unused rows hold null, which delete[] accepts. Each parameter walk stops at the null
    // key, so a key must never be stored without its default, nor an array without its end entry.
    ~OldTables() {
        for (CommandSpec &spec : commands) {
            delete[] spec.objectC;
            delete[] spec.commandC;
        }
        for (const std::unique_ptr<ParameterSpec[]> &parameters : parameterArrays) {
            for (ParameterSpec *parameter = parameters.get(); parameter->keyC; ++parameter) {
                delete[] parameter->keyC;
                delete[] parameter->defaultC;
            }
        }
    }
};

// Shared by every parser of the process; every use below holds the lib/script lock. A hold asks
// for the tables; they are built at the first conversion that needs them, since most scripts are
// not old ones.
std::unique_ptr<OldTables> g_tables;
// Calls of readspec not yet matched by finalize; the tables are dropped when it reaches 0.
int g_holders = 0;
bool g_wanted = false; //!< a hold came since the tables were last emptied

// The copy belongs to the table row it is stored in, and ~OldTables releases it with delete[].
CHAR8 *Own(const CSTRING &text) {
    return Duplicate(text.c_str(), text.size());
}

//! Cuts the object word (before ":", else "direct") and the command word (up to "("); the
//! position after "(", or null when there is none.
const CHAR8 *SplitHead(const CHAR8 *text, CSTRING &object, CSTRING &command) {
    object = "direct";
    // `command` serves as scratch for the object word here and is overwritten by the second cut.
    // For "camera:assign(name=$)" the result is "camera", "assign" and a position at "name=$)".
    if (const CHAR8 *afterColon = ScriptConvert20to30::extractstr(text, ":", command)) {
        object = command;
        text = afterColon;
    }
    return ScriptConvert20to30::extractstr(text, "(", command);
}

//! Fills the next command of the flat table from one template; false when it is skipped.
bool ReadTemplate(const CHAR8 *text, CommandSpec &spec, OldTables &tables) {
    const CSTRING work(text, std::min<std::size_t>(std::strlen(text), SPEC_TEMPLATE_LENGTH));
    if (work.empty() || work[0] == '#')
        return false;
    CSTRING object;
    CSTRING token;
    const CHAR8 *p = SplitHead(work.c_str(), object, token);
    // Every false return comes before `spec` or `tables` is touched, so BuildTables can offer the
    // same row to the next template.
    if (!p)
        return false;
    spec.objectC = Own(object);
    spec.commandC = Own(token);
    // The conditional applies to the whole "or" expression. "movie:wait_play" gets 0 here, while
    // "character:talk" gets 1 here and drops to 0 when its "wait" key is read below.
    spec.neverWaits =
        (object == "direct" && token == "wait") || token.find("wait_") != CSTRING::npos ? 0 : 1;
    // Room for every key the template may hold and the null-keyed end.
    std::unique_ptr<ParameterSpec[]> parameters(new ParameterSpec[SPEC_PARAMETER_COUNT + 1]);
    // The raw pointer stays valid after the move: only the owner moves into the vector, and later
    // growth of the vector moves owners, not the arrays.
    spec.parameters = parameters.get();
    tables.parameterArrays.push_back(std::move(parameters));
    for (int k = 0; k < SPEC_PARAMETER_COUNT; ++k) {
        ParameterSpec &parameter = tables.parameterArrays.back()[k];
        const CHAR8 *afterKey = ScriptConvert20to30::extractstr(p, "=", token);
        if (!afterKey)
            break;
        parameter.keyC = Own(token);
        if (token == "wait")
            spec.neverWaits = 0;
        const CHAR8 *afterComma = ScriptConvert20to30::extractstr(afterKey, ",", token);
        // Only the last parameter has no comma after it. In "name=$)" the comma search fails, the
        // search for ")" yields "$", and the missing comma then ends the loop.
        if (!afterComma && !ScriptConvert20to30::extractstr(afterKey, ")", token))
            token = afterKey; // a template cut short: the default runs to its end
        parameter.defaultC = Own(token);
        // Typed by this converter's own rules: "1.0" is a number, "$" and an empty default are
        // strings, and "*" is automatic. The type also decides how values given in a script line
        // are read.
        parameter.type = ScriptConvert20to30::checkLetterType(parameter.defaultC);
        if (!afterComma)
            break;
        p = afterComma;
    }
    return true;
}

// Fills the flat table first and groups it afterwards, because the grouping borrows the pointers
// of finished rows. `filled` advances only for a template that was read, so the rows have no gaps.
void BuildTables(OldTables &tables) {
    int filled = 0;
    for (int t = 0; kOldTemplates[t] && filled < SPEC_COMMAND_COUNT; ++t) {
        if (ReadTemplate(kOldTemplates[t], tables.commands[filled], tables))
            ++filled;
    }
    // Group by object word, in template order; the object table shares the texts.
    for (CommandSpec &spec : tables.commands) {
        if (!spec.objectC)
            break;
        ObjectSpec *object = nullptr;
        for (ObjectSpec &candidate : tables.objects) {
            if (!candidate.objectC || Equals<CHAR8>(candidate.objectC, spec.objectC)) {
                object = &candidate;
                break;
            }
        }
        if (!object)
            continue;
        // Also runs for a row already in use, replacing the pointer with an equal text of a later
        // command. Both texts live as long as the tables.
        object->objectC = spec.objectC;
        for (ObjectCommandSpec &entry : object->commands) {
            if (entry.commandC)
                continue;
            entry.commandC = spec.commandC;
            entry.neverWaits = spec.neverWaits;
            entry.parameters = spec.parameters;
            break;
        }
    }
}

//! The command entry of an old object and command word (exact); null when there is none.
const ObjectCommandSpec *FindCommand(const OldTables *tables, const CSTRING &object,
                                     const CSTRING &command, const CHAR8 *&objectWord) {
    // Null tables mean that no hold asked for them; then no line counts as an old statement and
    // convert passes each one through.
    if (!tables)
        return nullptr;
    for (const ObjectSpec &spec : tables->objects) {
        if (!spec.objectC)
            return nullptr;
        if (object != spec.objectC)
            continue;
        objectWord = spec.objectC;
        for (const ObjectCommandSpec &entry : spec.commands) {
            if (!entry.commandC)
                return nullptr;
            if (command == entry.commandC)
                return &entry;
        }
        // Grouping gives each object word a single row, so a command missing from it is in no
        // later row.
        return nullptr;
    }
    return nullptr;
}

//! Parses one line as read into `statement`; false when it is no old statement.
bool ParseStatement(const OldTables *tables, const CSTRING &line, OldStatement &statement) {
    // `statement` is reused from line to line, so the slots and the wait flag of the previous line
    // must go first.
    statement = OldStatement();
    CSTRING object;
    CSTRING token;
    const CHAR8 *p = SplitHead(line.c_str(), object, token);
    if (!p)
        return false;
    // The object and command words point into the tables, not into `line`, so the statement is
    // usable only while the tables live; convert holds the lock for that time.
    const ObjectCommandSpec *command = FindCommand(tables, object, token, statement.object);
    if (!command)
        return false;
    statement.command = command->commandC;

    // Defaults: number slots carry a number, string slots their text.
    for (const ParameterSpec *each = command->parameters; each->keyC; ++each) {
        const ParameterSpec &parameter = *each;
        // Slots follow the template's order, and every key of the command gets one, so a parameter
        // that the line omits still has its default.
        OldParameter &slot = statement.parameters[statement.count++];
        slot.key = parameter.keyC;
        slot.state = E_PARAMETER_STATE_DEFAULT;
        slot.type = parameter.type;
        if (parameter.type != E_LETTER_TYPE_STRING)
            slot.number = ScriptConvert20to30::letter2Float(parameter.defaultC, parameter.type);
        else
            slot.value = parameter.defaultC;
        if (Equals<CHAR8>(parameter.keyC, "wait") && Equals<CHAR8>(parameter.defaultC, "yes"))
            statement.wait = 1;
    }

    // Given parameters.
    for (int i = 0; i < DOIT_PARAMETER_COUNT; ++i) {
        const CHAR8 *afterKey = ScriptConvert20to30::extractstr(p, "=", token);
        // "set:change()" has no "=" at all and is accepted with its defaults.
        // "set:change(name=a,b)" fails in the second round, so the whole line is passed on as
        // read.
        if (!afterKey)
            return i == 0; // no parameters at all, or a later key without "="
        OldParameter *slot = nullptr;
        for (int k = 0; k < statement.count && !slot; ++k) {
            if (token == statement.parameters[k].key)
                slot = &statement.parameters[k];
        }
        // One unknown key rejects the whole statement, not just that parameter.
        if (!slot)
            return false;
        CSTRING value;
        const CHAR8 *next = ScriptConvert20to30::extractstr(afterKey, ",", value);
        if (!next && !ScriptConvert20to30::extractstr(afterKey, ")", value))
            return false;
        // Only the state changes here; the slot keeps the number or text of its default.
        if (value.empty() || value == "*") {
            slot->state = E_PARAMETER_STATE_AUTO;
        } else {
            slot->state = E_PARAMETER_STATE_GIVEN;
            // Read by the type of the template's default, not by the form of the given value. A
            // slot with the default "1.0" therefore reads its value as a plain number.
            if (slot->type != E_LETTER_TYPE_STRING)
                slot->number = ScriptConvert20to30::letter2Float(value.c_str(), slot->type);
            else
                slot->value = value;
        }
        // Looks at the slot rather than the given text, so "wait=*" falls back on the default: 1
        // for character:talk, whose default is "yes", and 0 for sound:mixer, whose default is
        // "no".
        if (token == "wait")
            statement.wait = slot->value == "yes" ? 1 : 0;
        if (!next)
            return true; // text after ")" is ignored
        p = next;
    }
    return true; // parameters past the 50th are ignored
}

//! True when nothing but CR, blanks and tabs is left before the text's end (no line end).
bool OnlyBlanksLeft(const CHAR8 *p) {
    // A line feed counts as content, so empty lines between statements are kept, while blanks
    // after the last line feed do not become a line of their own. Text that is already at its end
    // gives true.
    for (; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r')
            return false;
    }
    return true;
}

//! A number as "forms a number" reads it: an optional leading "-", then digits and points only.
bool FormsNumber(const CHAR8 *begin, const CHAR8 *end) {
    // The range is half open, so a caller can leave out a unit suffix. No digit is required: an
    // empty range, "-" and "1.2.3" all pass, while "+1" and "1e3" do not.
    if (begin < end && *begin == '-')
        ++begin;
    for (; begin < end; ++begin) {
        if ((*begin < '0' || *begin > '9') && *begin != '.')
            return false;
    }
    return true;
}

bool EndsWith(const CSTRING &text, const CHAR8 *suffix) {
    const std::size_t n = std::strlen(suffix);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool IsHex(CHAR8 c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Leaves g_holders as it is. Even with holds outstanding, convert rewrites nothing afterwards
// until readspec is called again.
void ScriptConvert20to30::initialize() {
    const std::lock_guard<std::mutex> lock(script::ScriptLock());
    g_tables.reset();
    g_wanted = false;
}

// Only registers the hold and returns 0; convert does the building. Each call needs a matching
// finalize, or the tables stay in memory.
unsigned int ScriptConvert20to30::readspec() {
    const std::lock_guard<std::mutex> lock(script::ScriptLock());
    ++g_holders;
    g_wanted = true;
    return 0;
}

void ScriptConvert20to30::finalize() {
    const std::lock_guard<std::mutex> lock(script::ScriptLock());
    // A surplus call leaves the count at 0 instead of making it negative, which would upset the
    // balance of later holds.
    if (g_holders > 0)
        --g_holders;
    if (g_holders == 0) {
        g_tables.reset();
        g_wanted = false;
    }
}

// The lock covers the whole conversion, because `statement` points into g_tables and a finalize or
// initialize on another thread would free them. Nothing called from here may take ScriptLock
// again. Without a hold the result is the header followed by the lines as the line reader returns
// them.
CSTRING ScriptConvert20to30::convert(const CHAR8 *text) {
    const std::lock_guard<std::mutex> lock(script::ScriptLock());
    if (g_wanted && !g_tables) {
        // Built in a local first, so that an exception during the build frees the partial tables
        // and leaves g_tables null for the next attempt.
        auto tables = std::make_unique<OldTables>();
        BuildTables(*tables);
        g_tables = std::move(tables);
    }
    CSTRING out = kNewHeader;
    // Declared outside the loop, so what one statement leaves in it is still there for the
    // statements on later lines.
    PendingAttachment attachment;
    OldStatement statement;
    CSTRING line;
    CSTRING extra;
    // Ends when the reader returns null, after a last line without a line feed, or when only
    // blanks remain. "a\n" gives one line, "a\n\n" gives two, the second empty.
    for (const CHAR8 *p = text; p && !OnlyBlanksLeft(p);) {
        uINT32 unclosed = 0;
        const CHAR8 *next = readandunifyqorvConv(p, line, unclosed);
        if (!unclosed && !line.empty() && ParseStatement(g_tables.get(), line, statement)) {
            // Cleared for each statement, otherwise the text added for an earlier one would be
            // written again.
            extra.clear();
            const CSTRING rewritten =
                convert20::RewriteStatement(statement, line, attachment, extra);
            // `extra` goes in front of the rewritten statement, and no line end is put between the
            // two here.
            out += extra;
            out += rewritten;
        } else {
            out += line; // empty, left inside quotes, or no old statement: as read
        }
        // Each line gets a line feed, also a last one that had none in the source.
        out += '\n';
        p = next;
    }
    return out;
}

// Copies one line without carriage returns, and without the blanks and tabs outside quotes and
// comments: "camera: assign( name=a )" becomes "camera:assign(name=a)". Returns the position after
// the line feed, or null when the text ended first. Quotes do not carry over to the next line;
// `unclosed` reports one left open.
const CHAR8 *ScriptConvert20to30::readandunifyqorvConv(const CHAR8 *position, CSTRING &line,
                                                       uINT32 &unclosed) {
    line.clear();
    unclosed = 0;
    if (!position)
        return nullptr;
    bool quoted = false;
    bool comment = false;
    const CHAR8 *p = position;
    for (; *p && *p != '\n'; ++p) {
        const CHAR8 c = *p;
        if (c == '\r')
            continue;
        // The comment is recognised at its second slash, when the first has already been copied.
        // The `p > position` test keeps the look back inside this line, and the quote test keeps
        // "//" within quotes from starting a comment.
        if (!comment && !quoted && c == '/' && p > position && p[-1] == '/')
            comment = true;
        // Comes before the quote test, so a quote mark inside a comment does not leave the line
        // unclosed. Blanks in the comment are kept: "a // b c" becomes "a// b c".
        if (comment) {
            line += c;
        } else if (c == '"') {
            quoted = !quoted;
            line += c;
        } else if (quoted || (c != ' ' && c != '\t')) {
            line += c;
        }
    }
    unclosed = quoted ? 1 : 0;
    return *p == '\n' ? p + 1 : nullptr;
}

const CHAR8 *ScriptConvert20to30::extractstr(const CHAR8 *source, const CHAR8 *delimiter,
                                             CSTRING &token) {
    // Shares the tokenizer of the current parser, so a change to ExtractToken also changes how old
    // templates and old script lines are cut.
    return Parser::ExtractToken(source, delimiter, token);
}

std::int32_t ScriptConvert20to30::checkLetterType(const CHAR8 *text) {
    if (!text || !*text)
        return E_LETTER_TYPE_STRING;
    const CSTRING value = text;
    const CHAR8 *begin = value.c_str();
    const CHAR8 *end = begin + value.size();
    struct Unit {
        const CHAR8 *suffix;
        std::int32_t type;
    };
    static const Unit kUnits[] = {{"%", E_LETTER_TYPE_PERCENT},
                                  {"s", E_LETTER_TYPE_SECOND},
                                  {"dB", E_LETTER_TYPE_DECIBEL},
                                  {"pix", E_LETTER_TYPE_PIXEL}};
    // The suffixes end in different characters, so at most one fits and their order does not
    // matter. A fitting suffix settles the type: "2.5s" is seconds, while "yes" also ends in "s"
    // but leaves "ye", which is no number, and so is a string.
    for (const Unit &unit : kUnits) {
        if (EndsWith(value, unit.suffix))
            return FormsNumber(begin, end - std::strlen(unit.suffix)) ? unit.type
                                                                      : E_LETTER_TYPE_STRING;
    }
    if (value == "*")
        return E_LETTER_TYPE_AUTO;
    if (FormsNumber(begin, end))
        return E_LETTER_TYPE_NUMBER;
    if (value[0] == '#') {
        // A colour is "#" and exactly six hex digits, seven characters in all: "#ff8000" is one,
        // "#fff" stays a string.
        const bool colour =
            value.size() == 7 && std::all_of(begin + 1, end, [](CHAR8 c) { return IsHex(c); });
        return colour ? E_LETTER_TYPE_COLOR_HASH : E_LETTER_TYPE_STRING;
    }
    return E_LETTER_TYPE_STRING;
}

FLOAT32 ScriptConvert20to30::letter2Float(const CHAR8 *text, std::int32_t type) {
    // Number of characters the unit takes at the end of the text; it must match the suffixes in
    // checkLetterType.
    std::size_t unit = 0;
    switch (type) {
    case E_LETTER_TYPE_NUMBER:
    case E_LETTER_TYPE_AUTO:
        break;
    case E_LETTER_TYPE_PERCENT:
    case E_LETTER_TYPE_SECOND:
        unit = 1;
        break;
    case E_LETTER_TYPE_DECIBEL:
        unit = 2;
        break;
    case E_LETTER_TYPE_PIXEL:
        unit = 3;
        break;
    // Strings and "#" colours have no numeric value and give 0.
    default:
        return 0.0f;
    }
    if (!text)
        return 0.0f;
    const std::size_t length = std::strlen(text);
    // Cuts the unit off before reading: "12pix" has 5 characters, less 3 leaves "12". A text no
    // longer than its unit gives an empty number instead of a wrapped length.
    const CSTRING number(text, length > unit ? length - unit : 0);
    return static_cast<FLOAT32>(convert20::ReadDecimalPrefix(number.c_str()));
}

} // namespace qorv
