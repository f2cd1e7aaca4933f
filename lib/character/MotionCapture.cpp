/*
 * Reads a BVH motion file into a table of channel values by frame and plays it back as poses of
 * the character's joints. Open parses the joint tree, the motion header and then one line per
 * frame; a failure is thrown, logged in Open and leaves the motion empty. The tree gives the hip
 * height and maps the channels of a frame line to slots, each a pair of character joint and
 * channel kind. m_values holds the frames row after row, one float per slot, and GetFrame and
 * getMotiondata build their poses from it.
 */
#include "character/MotionCapture.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/File.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/ReadCap.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "platform/ReadOpen.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// A reading error: its text (Shift-JIS) becomes the detail of the log line, in the log's
// language.
struct BvhError {
    CSTRING text;
};

//! A detail in both languages.
struct Detail {
    const WCS16 *japanese;
    const CHAR8 *english;
};

// The Japanese text is wide and is turned into Shift-JIS, which the file name and the words read
// from the file can be joined to; the English text is taken as it is.
CSTRING InLogLanguage(const Detail &detail) {
    return Log::IsEnglish() ? CSTRING(detail.english) : SjisOf(detail.japanese);
}

[[noreturn]] void Fail(const Detail &text) {
    throw BvhError{InLogLanguage(text)};
}

[[noreturn]] void Fail(const Detail &head, const CSTRING &word, const Detail &tail) {
    throw BvhError{InLogLanguage(head) + word + InLogLanguage(tail)};
}

const Detail kUnknownError = {L"構文解析中の不明なエラー",
                              "An unknown error while reading the file"};

// File joint names and the character joints they drive.
struct Binding {
    const CHAR8 *fileName;
    std::int32_t joint;
};

// Bind compares these names exactly, case included. A file joint with another name stays in the
// tree, but its channels drive nothing.
const Binding kBindings[] = {
    {"Hips", E_JOINT_ROOT},           {"LeftHip", E_JOINT_LHIP},
    {"LeftKnee", E_JOINT_LKNEE},      {"LeftAnkle", E_JOINT_LANKLE},
    {"RightHip", E_JOINT_RHIP},       {"RightKnee", E_JOINT_RKNEE},
    {"RightAnkle", E_JOINT_RANKLE},   {"Chest", E_JOINT_CHEST},
    {"LeftCollar", E_JOINT_LCOLLAR},  {"LeftShoulder", E_JOINT_LSHOULDER},
    {"LeftElbow", E_JOINT_LELBOW},    {"LeftWrist", E_JOINT_LWRIST},
    {"RightCollar", E_JOINT_RCOLLAR}, {"RightShoulder", E_JOINT_RSHOULDER},
    {"RightElbow", E_JOINT_RELBOW},   {"RightWrist", E_JOINT_RWRIST},
    {"Neck", E_JOINT_NECK},           {"Head", E_JOINT_HEAD},
};

// Channel kinds in the order of the names below.
enum ChannelKind : std::uint8_t {
    // The order carries meaning: MapChannels tests `kind <= Z_POSITION` for a move, and Read takes
    // `kind - X_POSITION` as the index into m_rootSlots.
    X_POSITION,
    Y_POSITION,
    Z_POSITION,
    X_ROTATION,
    Y_ROTATION,
    Z_ROTATION
};
const CHAR8 *const kChannelNames[6] = {"Xposition", "Yposition", "Zposition",
                                       "Xrotation", "Yrotation", "Zrotation"};

// Without a match, `joint` stays -1 and `boundName` empty. MapChannels and CollectBoundJoints go
// by the first, CountMappedJoints by the second, so the two must be set together.
void Bind(MotionCapture::BvhJoint &joint) {
    for (const Binding &binding : kBindings) {
        if (joint.name == binding.fileName) {
            joint.joint = binding.joint;
            joint.boundName = ManData::JointName(binding.joint);
            return;
        }
    }
}

// The index of the (joint, kind) slot among `slots`, -1 when none.
template <typename Slots>
std::int32_t SlotOf(const Slots &slots, std::int32_t joint, std::uint8_t kind) {
    // A plain search is enough: slots are unique by joint and kind, so there are at most six for
    // each character joint, and it runs while the file is opened, not for each frame.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].joint == joint && slots[i].kind == kind)
            return static_cast<std::int32_t>(i);
    return -1;
}

void LogMessage(unsigned int index, const CHAR8 *fileName, const CHAR8 *detail = nullptr) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_MOTIONCAPTURE, index),
                            Log::GetMessageString(E_VYN_CLASS_MOTIONCAPTURE, index), fileName,
                            detail != nullptr ? detail : "");
}

} // namespace

// ---- BvhJoint ----

MotionCapture::BvhJoint::BvhJoint() = default;

MotionCapture::BvhJoint::~BvhJoint() {
    Reset();
}

// A joint owns its children, so deleting one frees everything below it by recursion. The depth
// limit in ReadJoint bounds that recursion too. `parent` is only a back pointer and is not freed.
void MotionCapture::BvhJoint::Reset() {
    name.clear();
    boundName.clear();
    offsetX = offsetY = offsetZ = 0.0f;
    channels.clear();
    channelKind.clear();
    joint = -1;
    parent = nullptr;
    for (BvhJoint *child : children)
        delete child;
    children.clear();
}

// ---- MotionCapture ----

MotionCapture::MotionCapture() {
    m_timer.Reset();
}

MotionCapture::~MotionCapture() {
    Clear();
}

// Hands over all that was read from a file without copying the frames. The cached record is not
// swapped, so both sides mark it stale; otherwise GetFrame could return a pose of the other
// motion.
void MotionCapture::Swap(MotionCapture &other) {
    std::swap(m_root, other.m_root);
    std::swap(m_mappedJointCount, other.m_mappedJointCount);
    std::swap(m_frameCount, other.m_frameCount);
    std::swap(m_frameTime, other.m_frameTime);
    std::swap(m_hipHeight, other.m_hipHeight);
    m_slots.swap(other.m_slots);
    m_channelSlot.swap(other.m_channelSlot);
    m_channelScale.swap(other.m_channelScale);
    m_values.swap(other.m_values);
    m_boundJoints.swap(other.m_boundJoints);
    m_rotationSlots.swap(other.m_rotationSlots);
    std::swap(m_rootSlots, other.m_rootSlots);
    m_recordFrame = -1;
    other.m_recordFrame = -1;
}

LoadAhead::Work MotionRead(irr::scene::ISceneManager *) {
    return [](const std::string &, const std::string &name,
              const std::atomic<bool> &cancelled) -> LoadAhead::Result {
        std::shared_ptr<PreparedMotion> prepared = std::make_shared<PreparedMotion>();
        // The flag belongs to the read, while the motion outlives it in the result. The pointer is
        // therefore dropped again before the motion is handed on.
        prepared->motion.m_cancelled = &cancelled;
        prepared->result = prepared->motion.Open(name.c_str());
        prepared->motion.m_cancelled = nullptr;
        // A failed read is returned as well, with its -1 and an empty motion, so that Open can
        // give the same answer when it takes it.
        return prepared;
    };
}

// Returns to the state of a motion without a file. Root slots go to -1, meaning no such channel,
// because 0 is a valid slot.
void MotionCapture::Clear() {
    delete m_root;
    m_root = nullptr;
    m_slots.clear();
    m_channelSlot.clear();
    m_channelScale.clear();
    m_values.clear();
    // clear() alone would keep the memory of the frames, by far the largest table here.
    m_values.shrink_to_fit();
    m_boundJoints.clear();
    m_rotationSlots.clear();
    m_rootSlots[0] = m_rootSlots[1] = m_rootSlots[2] = -1;
    m_recordFrame = -1;
    m_mappedJointCount = 0;
    m_frameCount = 0;
    m_frameTime = 0.0f;
    m_hipHeight = 0.0f;
    m_timer.Reset();
}

// Builds the pose of one frame and keeps it until another frame is asked for. The pointer leads to
// that single record, so a call with another index overwrites what an earlier pointer shows. As
// the record changes in a const method, two threads must not call this on one motion at once. Null
// for an index outside the frames.
const ManData *MotionCapture::GetFrame(std::int32_t i) const {
    if (i < 0 || i >= m_frameCount)
        return nullptr;
    if (m_recordFrame != i) {
        m_record = ManData();
        for (std::size_t s = 0; s < m_slots.size(); ++s) {
            const Slot &slot = m_slots[s];
            const float value = Value(i, static_cast<std::int32_t>(s));
            // Each value is stored twice, by joint name and by joint index, and the two must
            // agree. Joints the file does not drive keep the defaults of a new record.
            JointData &named = m_record.named[ManData::JointName(slot.joint)];
            JointData &indexed = m_record.joints[slot.joint];
            switch (slot.kind) {
            case X_ROTATION:
                named.rx = indexed.rx = value;
                break;
            case Y_ROTATION:
                named.ry = indexed.ry = value;
                break;
            case Z_ROTATION:
                named.rz = indexed.rz = value;
                break;
            case X_POSITION:
                named.mx = indexed.mx = value;
                break;
            case Y_POSITION:
                named.my = indexed.my = value;
                break;
            default:
                named.mz = indexed.mz = value;
                break;
            }
        }
        m_recordFrame = i;
    }
    return &m_record;
}

std::int32_t MotionCapture::Open(const CHAR8 *fileName) {
    const CHAR8 *name = fileName != nullptr ? fileName : "";
    // Read ahead of the line (MotionRead): its lines are told as it is taken.
    if (std::shared_ptr<PreparedMotion> prepared =
            LoadAhead::Take<PreparedMotion>(kMotionRead, platform::SystemPathNarrow(name))) {
        // Clear comes first so that the old motion is freed now and `prepared` is left holding an
        // empty one after the swap.
        Clear();
        Swap(prepared->motion);
        return prepared->result;
    }
    LogMessage(0, name);
    // The old motion is gone from here on, even if the new file turns out to be unreadable.
    Clear();
    File file;
    try {
        if (!HasExtensionA(name, ".bvh"))
            Fail({L"ファイルの拡張子が .bvh ではありません。",
                  "The file name does not end in .bvh."});
        // A file past the cap is told by its own line and never read.
        if (!WithinReadCap(name, E_READ_KIND_MOTION, "MotionCapture")) {
            Clear();
            return -1;
        }
        file.open(name, std::ios_base::in);
        if (!file.is_open() && file.Refusal() != platform::ReadRefusal::Missing) {
            // Told as what it is by the open (a folder, a FIFO, an unreadable file), or by
            // the download of an address.
            Clear();
            return -1;
        }
        if (!file.is_open())
            Fail({L"ファイルのオープンに失敗しました。", "The file cannot be opened."});
        // Numbers are written with a point whatever the user's locale.
        file.imbue(std::locale::classic());
        // Read and its helpers use the stream through this pointer. `file` is local, so the
        // pointer is set back to null on success and on failure alike.
        m_stream = &file;
        Read();
        m_stream = nullptr;
        file.close();
        LogMessage(4, name);
        return 0;
    } catch (const BvhError &error) {
        // The message tells the kind of failure: 1 for an error found in the file's content or
        // name, 2 for a standard exception such as lack of memory or a cancelled read, 3 for
        // anything else.
        LogMessage(1, name, error.text.c_str());
    } catch (const std::exception &error) {
        LogMessage(2, name, error.what());
    } catch (...) {
        LogMessage(3, name);
    }
    m_stream = nullptr;
    if (file.is_open())
        file.close();
    // Read may have failed halfway, with the tree and some frames already stored. Clearing them
    // keeps the rule that a motion is either whole or empty.
    Clear();
    return -1;
}

// The steps depend on each other. HipHeight needs the tree, MapChannels divides by the hip height,
// the rotation and root slots are looked up among the slots MapChannels made, and ReserveFrames
// needs their final number.
void MotionCapture::Read() {
    ExpectWord("HIERARCHY");
    ReadRoot();
    ReadMotionHeader();
    m_hipHeight = HipHeight();
    // ReadInt accepts a minus sign. A negative count must stop here, as ReserveFrames turns the
    // count into an unsigned size, where -1 would be enormous.
    if (m_frameCount < 0)
        throw std::bad_array_new_length();
    // A file repeating bound names counts them again; there are only so many joints.
    m_mappedJointCount = std::min(CountMappedJoints(*m_root), std::int32_t(E_JOINT_COUNT));
    CollectBoundJoints(*m_root);
    MapChannels(*m_root);
    // Three entries for each bound joint in X, Y, Z order, so joint number b has its slots at 3 *
    // b. A channel the file lacks is entered as -1 to keep that spacing.
    for (std::int32_t j : m_boundJoints)
        for (std::uint8_t kind : {X_ROTATION, Y_ROTATION, Z_ROTATION})
            m_rotationSlots.push_back(SlotOf(m_slots, j, kind));
    for (std::uint8_t kind : {X_POSITION, Y_POSITION, Z_POSITION})
        m_rootSlots[kind - X_POSITION] = SlotOf(m_slots, E_JOINT_ROOT, kind);
    ReserveFrames();
    CountLinesBefore(m_stream->tellg());
    CSTRING line;
    std::int32_t frames = 0;
    // Lines after the last announced frame are not read; fewer lines than announced make the whole
    // file fail below.
    for (; frames < m_frameCount; ++frames) {
        if (m_cancelled != nullptr && m_cancelled->load())
            throw std::runtime_error("cancelled"); // read ahead of a line that is gone
        if (!ReadLine(line))
            break;
        ReadFrameLine(line);
    }
    if (frames < m_frameCount)
        Fail({L"関節位置と関節回転角の時系列情報が不足しています。",
              "The frames of joint positions and rotations are too few."});
}

void MotionCapture::ReadMotionHeader() {
    ExpectWord("MOTION");
    ExpectWord("Frames:");
    if (!ReadInt(m_frameCount))
        Fail({L"ファイル内に総フレーム数（Frames:"
              L"）の値が見つからないか、不正な値が指定されています。",
              "The number of frames (Frames:) is missing or not a number."});
    ExpectWord("Frame");
    ExpectWord("Time:");
    // A frame time that is no positive number would put every time past the end.
    if (!ReadFloat(m_frameTime) || !(m_frameTime > 0.0f) || !std::isfinite(m_frameTime))
        Fail(
            {L"ファイル内にフレームタイム（FPS）の値が見つからないか、不正な値が指定されています。",
             "The frame time (Frame Time:) is missing or not a number."});
    // Whatever follows the frame time on its line is no frame.
    m_stream->ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

void MotionCapture::ReserveFrames() {
    // Room for every frame at once, but no more than the rest of the file could fill (each
    // value takes two bytes at least), so that a large count alone allocates little.
    const std::size_t slots = m_slots.size();
    // With 1000000 frames of 60 slots announced but 10000 bytes left, room is made for 10000 / 2 +
    // 60 = 5060 floats instead of 60 million. This is only a reserve: lines short of values need
    // more, and the resize in ReadFrameLine then grows the table.
    std::size_t room = static_cast<std::size_t>(m_frameCount) * slots;
    const std::streampos at = m_stream->tellg();
    m_stream->seekg(0, std::ios_base::end);
    const std::streampos end = m_stream->tellg();
    // Measuring the rest moved the stream to its end; the frames are read from the old position.
    m_stream->seekg(at);
    if (at >= 0 && end >= at)
        room = std::min(room, static_cast<std::size_t>(end - at) / 2 + slots);
    m_values.reserve(room);
}

void MotionCapture::ReadFrameLine(const CSTRING &line) {
    const std::size_t slots = m_slots.size();
    const std::size_t channels = m_channelSlot.size();
    const std::size_t row = m_values.size();
    // Appends one row filled with 0. The pointer into it is taken after the resize, since growing
    // can move the table.
    m_values.resize(row + slots, 0.0f);
    float *values = m_values.data() + row;
    // The line's words, each ending at white space; a line short of values reads the
    // missing ones as 0, and a later channel of the same slot wins.
    const CHAR8 *c = line.c_str();
    for (std::size_t k = 0; k < channels; ++k) {
        while (*c != '\0' && SysIsspace(static_cast<unsigned char>(*c)))
            ++c;
        float value = 0.0f;
        if (*c != '\0') {
            const CHAR8 *word = c;
            while (*c != '\0' && !SysIsspace(static_cast<unsigned char>(*c)))
                ++c;
            // A value no float holds (or one the hip height scales past it) would play as
            // NaN: the file is damaged.
            if (m_channelSlot[k] >= 0 &&
                (!ToFiniteFloat(SysAtof(word), value) || !std::isfinite(value * m_channelScale[k])))
                FailValue(CSTRING(word, c));
        }
        if (m_channelSlot[k] >= 0)
            values[m_channelSlot[k]] = value * m_channelScale[k];
    }
}

// The two languages put the line number and the word in a different order, so the text is built
// separately for each.
void MotionCapture::FailValue(const CSTRING &word) const {
    if (Log::IsEnglish())
        throw BvhError{"Line " + std::to_string(m_lineNumber) + " of the frames holds " + word +
                       ", which is no float."};
    Fail({L"", ""},
         std::to_string(m_lineNumber) + SjisOf(L" 行目の時系列情報に float で表せない値 ") + word,
         {L" があります。", ""});
}

void MotionCapture::CountLinesBefore(std::streampos at) {
    // The header was read word by word; its lines are counted once, from the start.
    m_lineNumber = 0;
    // A failed tellg gives a negative position, and there is nothing to count up to.
    if (at < 0)
        return;
    m_stream->seekg(0);
    for (std::streamoff left = at; left > 0 && *m_stream; --left)
        if (m_stream->get() == '\n')
            ++m_lineNumber;
    m_stream->clear();
    m_stream->seekg(at);
}

// Reads one word and always uses it up, matching or not. Words are split at white space, so "{"
// must stand apart from its neighbours.
void MotionCapture::ExpectWord(const CHAR8 *word) {
    CSTRING read;
    if (!(*m_stream >> read) || read != word)
        Fail({L"ファイル内に ", "The word "}, word,
             {L" が存在しないか、不正な位置に存在します。", " is missing or out of its place."});
}

bool MotionCapture::NextWord(CSTRING &word) {
    return static_cast<bool>(*m_stream >> word);
}

bool MotionCapture::ReadWord(CSTRING &word) {
    return static_cast<bool>(*m_stream >> word);
}

// A number outside the range of int32 fails as well, since the stream reports it as an error; the
// callers then refuse the file.
bool MotionCapture::ReadInt(std::int32_t &value) {
    return static_cast<bool>(*m_stream >> value);
}

bool MotionCapture::ReadFloat(float &value) {
    return static_cast<bool>(*m_stream >> value);
}

// Gives the next line that is not blank. Blank lines count in m_lineNumber but not as frames, so
// an error still names the right line of the file.
bool MotionCapture::ReadLine(CSTRING &line) {
    while (std::getline(*m_stream, line)) {
        ++m_lineNumber;
        // A line of white space only (a CR of a CR LF end among it) is blank.
        if (line.find_first_not_of(" \t\r\n\v\f") != CSTRING::npos)
            return true;
    }
    return false;
}

void MotionCapture::ReadOffset(BvhJoint &joint) {
    ExpectWord("OFFSET");
    if (!ReadFloat(joint.offsetX))
        Fail({L"ファイル内に OFFSET の X 値が見つからないか、不正な値が指定されています。",
              "An OFFSET's X is missing or not a number."});
    if (!ReadFloat(joint.offsetY))
        Fail({L"ファイル内に OFFSET の Y 値が見つからないか、不正な値が指定されています。",
              "An OFFSET's Y is missing or not a number."});
    if (!ReadFloat(joint.offsetZ))
        Fail({L"ファイル内に OFFSET の Z 値が見つからないか、不正な値が指定されています。",
              "An OFFSET's Z is missing or not a number."});
}

// The order of the channels is kept, because it is the order of the values on each frame line.
void MotionCapture::ReadChannels(BvhJoint &joint) {
    ExpectWord("CHANNELS");
    std::int32_t count = 0;
    if (!ReadInt(count))
        Fail({L"ファイル内に CHANNELS "
              L"の関節自由度数の値が見つからないか、不正な値が指定されています。",
              "The number of CHANNELS is missing or not a number."});
    if (count < 1 || count > 6)
        Fail({L"CHANNELS の関節自由度数の値が不正です。", "The number of CHANNELS is not 1 to 6."});
    for (std::int32_t i = 0; i < count; ++i) {
        CSTRING word;
        if (!ReadWord(word))
            Fail({L"CHANNELS の間接自由度の値が不足しています。",
                  "CHANNELS names fewer channels than its number."});
        // A word that matches no name is not added, which the comparison of sizes after the loop
        // turns into an error. "CHANNELS 3 Xrotation Foo Zrotation" ends with 2 against 3.
        for (std::uint8_t kind = 0; kind < 6; ++kind) {
            if (word != kChannelNames[kind])
                continue;
            if (std::find(joint.channelKind.begin(), joint.channelKind.end(), kind) !=
                joint.channelKind.end())
                Fail({L"CHANNELS の間接自由度の値 ", "CHANNELS names "}, word,
                     {L" が重複しています。", " twice."});
            joint.channels.push_back(word);
            joint.channelKind.push_back(kind);
        }
    }
    if (joint.channels.size() != static_cast<std::size_t>(count))
        Fail({L"CHANNELS の間接自由度の数が一致していません。",
              "CHANNELS names channels that are not known."});
}

void MotionCapture::ReadJointHead(BvhJoint &joint) {
    Bind(joint);
    ExpectWord("{");
    ReadOffset(joint);
    ReadChannels(joint);
}

void MotionCapture::ReadRoot() {
    ExpectWord("ROOT");
    // Held by the unique_ptr until the whole tree is read, so an error on the way frees it. m_root
    // owns it only after release().
    std::unique_ptr<BvhJoint> root(new BvhJoint);
    try {
        if (!ReadWord(root->name))
            Fail({L"ファイル内に ROOT のノード名が見つからないか、不正な値が指定されています。",
                  "The ROOT joint's name is missing."});
        if (root->name == "{" || root->name == "}")
            Fail(
                {L"ファイル内に ROOT のノード名が見つかりません。", "The ROOT joint has no name."});
        ReadJointHead(*root);
        ReadChildren(*root, 1);
    } catch (const BvhError &) {
        throw;
    } catch (...) {
        Fail(kUnknownError);
    }
    m_root = root.release();
}

// Reads what follows a joint's channels up to its closing brace. It calls ReadJoint for each
// child, which calls back here one level deeper. A body holds either one or more JOINTs or a
// single End Site; both together or neither is an error.
void MotionCapture::ReadChildren(BvhJoint &joint, std::int32_t depth) {
    // The children belong to `joint` only once its body has been read whole.
    VECTOR<std::unique_ptr<BvhJoint>> children;
    try {
        for (;;) {
            CSTRING word;
            if (!NextWord(word))
                Fail({L"ファイル内に項目が存在しています。",
                      "A joint's block ends before its closing brace."});
            if (word == "}")
                break;
            if (word == "JOINT") {
                children.push_back(ReadJoint(depth));
            } else if (word == "End") {
                if (!children.empty())
                    Fail(
                        {L"End が不正な位置に存在します。", "An End Site stands where it cannot."});
                children.push_back(ReadEndSite());
                // ReadEndSite has already used up the closing brace of this joint as well. Reading
                // on would take the parent's brace for this one.
                break;
            }
            // Any other word in a body is passed over.
        }
        if (children.empty())
            Fail({L"子階層として JOINT または End が存在しません。",
                  "A joint holds neither a JOINT nor an End Site."});
    } catch (const BvhError &) {
        throw;
    } catch (...) {
        Fail(kUnknownError);
    }
    for (std::unique_ptr<BvhJoint> &child : children) {
        child->parent = &joint;
        joint.children.push_back(child.release());
    }
}

std::unique_ptr<MotionCapture::BvhJoint> MotionCapture::ReadJoint(std::int32_t depth) {
    std::unique_ptr<BvhJoint> child(new BvhJoint);
    if (!ReadWord(child->name))
        Fail({L"ファイル内に JOINT "
              L"のノード名が見つからないか、不正な値が指定されています。",
              "A JOINT's name is missing."});
    if (child->name == "{" || child->name == "}")
        Fail({L"ファイル内に JOINT のノード名が見つかりません。", "A JOINT has no name."});
    // Deeper than any body: refused before it can exhaust the stack, and told as what it is.
    if (depth >= kMaxDepth)
        Fail({L"JOINT の入れ子が深すぎます（64 段まで）。",
              "JOINTs are nested too deep (64 levels at most)."});
    ReadJointHead(*child);
    ReadChildren(*child, depth + 1);
    return child;
}

// The word after "End" becomes the name, normally "Site", and HipHeight looks for that name at the
// foot of the leg. An end has no channels, so it takes no column of the frame lines.
std::unique_ptr<MotionCapture::BvhJoint> MotionCapture::ReadEndSite() {
    std::unique_ptr<BvhJoint> end(new BvhJoint);
    if (!ReadWord(end->name))
        Fail({L"ファイル内に End "
              L"のノード名が見つからないか、不正な値が指定されています。",
              "An End Site's name is missing."});
    if (end->name == "{" || end->name == "}")
        Fail({L"ファイル内に End のノード名が見つかりません。", "An End Site has no name."});
    Bind(*end);
    ExpectWord("{");
    ReadOffset(*end);
    ExpectWord("}");
    ExpectWord("}"); // the End Site closes its joint too
    return end;
}

// Adds up how far the left leg reaches below the hips, from the Y offsets of hip, knee, ankle and
// end. Offsets of 0, -18, -18 and -4 give 40, and MapChannels then scales a root height of 40 to
// 1, which makes motions of differently sized figures comparable.
float MotionCapture::HipHeight() const {
    static const CHAR8 *const kChain[] = {"LeftHip", "LeftKnee", "LeftAnkle", "Site"};
    const Detail kMissing = {L"ROOT関節（腰の位置）を持ち上げるための関節が不足しています。",
                             "The joints that lift the ROOT joint (the hips) are too few."};
    float h = 0.0f;
    const BvhJoint *current = m_root;
    for (std::size_t link = 0; link < 4; ++link) {
        for (;;) {
            const BvhJoint *match = nullptr;
            for (const BvhJoint *child : current->children) {
                if (child->name == kChain[link]) {
                    match = child;
                    break;
                }
            }
            if (match != nullptr) {
                h -= match->offsetY;
                current = match;
                break;
            }
            // The hip may sit below other joints along the first children; the rest of the
            // leg must follow directly.
            if (link != 0 || current->children.empty())
                Fail(kMissing);
            // Only the search for the hip gets here. It goes down one level along the first child
            // and looks again among the children there.
            current = current->children.front();
        }
    }
    // A height of 0 (or one so small that its inverse overflows) would make every root
    // position infinite.
    if (h == 0.0f || !std::isfinite(h) || !std::isfinite(1.0f / h))
        Fail(kMissing);
    return h;
}

// Walks the tree parent first and children in file order, the same order in which the frame lines
// list their values. Every channel gets an entry, bound or not, so that index k stands for column
// k.
void MotionCapture::MapChannels(const BvhJoint &joint) {
    for (std::uint8_t kind : joint.channelKind) {
        if (joint.joint < 0) {
            m_channelSlot.push_back(-1);
            m_channelScale.push_back(1.0f);
            continue;
        }
        // Two file joints of the same name share the slot, so a slot can be fed by several
        // columns.
        std::int32_t slot = SlotOf(m_slots, joint.joint, kind);
        if (slot < 0) {
            slot = static_cast<std::int32_t>(m_slots.size());
            m_slots.push_back(Slot{joint.joint, kind});
        }
        m_channelSlot.push_back(slot);
        // Only root moves are divided by the hip height; rotations and the moves of other joints
        // are stored as the file gives them.
        const bool rootMove = joint.joint == E_JOINT_ROOT && kind <= Z_POSITION;
        m_channelScale.push_back(rootMove ? 1.0f / m_hipHeight : 1.0f);
    }
    for (const BvhJoint *child : joint.children)
        MapChannels(*child);
}

std::int32_t MotionCapture::CountMappedJoints(const BvhJoint &joint) {
    std::int32_t count = joint.boundName.empty() ? 0 : 1;
    for (const BvhJoint *child : joint.children)
        count += CountMappedJoints(*child);
    return count;
}

// Keeps the list sorted and free of duplicates: upper_bound finds the place that keeps the order,
// and the find before it skips a joint already there.
void MotionCapture::CollectBoundJoints(const BvhJoint &joint) {
    if (joint.joint >= 0 &&
        std::find(m_boundJoints.begin(), m_boundJoints.end(), joint.joint) == m_boundJoints.end()) {
        m_boundJoints.insert(
            std::upper_bound(m_boundJoints.begin(), m_boundJoints.end(), joint.joint), joint.joint);
    }
    for (const BvhJoint *child : joint.children)
        CollectBoundJoints(*child);
}

// The time from frame `from` to frame `to`, both counted. With 100 frames, 10 to 19 makes 10 frame
// times. A negative `from` means the first frame, a negative `to` or one past the end the last. An
// empty or reversed range still gives one frame time.
float MotionCapture::getTotaltime(std::int32_t from, std::int32_t to) const {
    const std::int32_t last = m_frameCount - 1;
    const std::int32_t a = from < 0 ? 0 : from >= last ? last : from;
    const std::int32_t b = to < 0 || to >= last ? last : to;
    return a < b ? static_cast<float>(b - a + 1) * m_frameTime : m_frameTime;
}

// Puts one frame into the pose without blending. Root moves are relative to frame `from`; the
// height is so only with `ydiff`, else it is the height itself. Joints the file does not bind are
// left untouched.
void MotionCapture::HoldFrame(ManData &pose, std::int32_t frame, std::int32_t from,
                              bool ydiff) const {
    // Differences of two finite values can still overflow: a value that does keeps the pose's
    // last one.
    JointData &root = pose.joints[E_JOINT_ROOT];
    const float y = Value(frame, m_rootSlots[1]);
    KeepFinite(root.mx, Value(frame, m_rootSlots[0]) - Value(from, m_rootSlots[0]));
    KeepFinite(root.my, ydiff ? y - Value(from, m_rootSlots[1]) : y);
    KeepFinite(root.mz, Value(frame, m_rootSlots[2]) - Value(from, m_rootSlots[2]));
    for (std::size_t b = 0; b < m_boundJoints.size(); ++b) {
        const std::int32_t *slots = &m_rotationSlots[3 * b];
        JointData &out = pose.joints[m_boundJoints[b]];
        // Stored values were checked to be finite when read, so rotations taken over without
        // arithmetic need no KeepFinite.
        out.rx = Value(frame, slots[0]);
        out.ry = Value(frame, slots[1]);
        out.rz = Value(frame, slots[2]);
    }
}

// Sets the pose at time `t` after frame `from`, blending linearly between two frames. With a frame
// time of 0.5, t = 1.25 and from = 10 give q = 2.5, so frames 12 and 13 are mixed half and half.
// False means the end is reached and its frame is held, or that there are no frames and the pose
// is unchanged.
bool MotionCapture::getMotiondata(ManData &pose, float t, std::int32_t from, std::int32_t to,
                                  bool ydiff) const {
    const std::int32_t n = m_frameCount;
    if (n <= 0)
        return false;
    const std::int32_t last = n - 1;
    from = std::clamp(from, 0, last);
    // The end frame is the one before `to`; it stays among the frames.
    const std::int32_t end = std::clamp(to, 1, n) - 1;
    float q = t / m_frameTime;
    // Negative times and NaN both fail the comparison and play from the start.
    if (!(q > 0.0f))
        q = 0.0f;
    const float whole = std::trunc(q);
    const float baseX = Value(from, m_rootSlots[0]);
    const float baseY = Value(from, m_rootSlots[1]);
    const float baseZ = Value(from, m_rootSlots[2]);
    JointData &root = pose.joints[E_JOINT_ROOT];
    const std::size_t bound = m_boundJoints.size();
    // Added as double because a very long time would not fit an int32; the cast below is done only
    // once the sum is known to be under `end`. That also guarantees that frame k + 1 exists.
    if (static_cast<double>(whole) + from >= end) {
        HoldFrame(pose, end, from, ydiff);
        return false;
    }
    const std::int32_t k = static_cast<std::int32_t>(whole) + from;
    const float w = q - whole;
    const float w1 = 1.0f - w;
    const float y = w1 * Value(k, m_rootSlots[1]) + w * Value(k + 1, m_rootSlots[1]);
    KeepFinite(root.mx, w1 * Value(k, m_rootSlots[0]) + w * Value(k + 1, m_rootSlots[0]) - baseX);
    KeepFinite(root.my, ydiff ? y - baseY : y);
    KeepFinite(root.mz, w1 * Value(k, m_rootSlots[2]) + w * Value(k + 1, m_rootSlots[2]) - baseZ);
    for (std::size_t b = 0; b < bound; ++b) {
        const std::int32_t *slots = &m_rotationSlots[3 * b];
        const float ax = Value(k, slots[0]), ay = Value(k, slots[1]), az = Value(k, slots[2]);
        const float bx = Value(k + 1, slots[0]), by = Value(k + 1, slots[1]),
                    bz = Value(k + 1, slots[2]);
        JointData &out = pose.joints[m_boundJoints[b]];
        // No blend across a wrap of an angle.
        if (std::fabs(ax - bx) <= 179.0f && std::fabs(ay - by) <= 179.0f &&
            std::fabs(az - bz) <= 179.0f) {
            KeepFinite(out.rx, w1 * ax + w * bx);
            KeepFinite(out.ry, w1 * ay + w * by);
            KeepFinite(out.rz, w1 * az + w * bz);
        } else {
            out.rx = ax;
            out.ry = ay;
            out.rz = az;
        }
    }
    return true;
}

} // namespace qorv
