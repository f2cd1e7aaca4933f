#include "character/MotionCapture.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <new>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"

namespace qorv {

namespace {

// A reading error: its text (Shift-JIS) becomes the detail of the log line.
struct BvhError {
    CSTRING text;
};

[[noreturn]] void Fail(const WCS16 *text) {
    throw BvhError{SjisOf(text)};
}

[[noreturn]] void Fail(const WCS16 *head, const CSTRING &word, const WCS16 *tail) {
    throw BvhError{SjisOf(head) + word + SjisOf(tail)};
}

const WCS16 *const kUnknownError = L"構文解析中の不明なエラー";

// File joint names and the character joints they drive.
struct Binding {
    const CHAR8 *fileName;
    std::int32_t joint;
};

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
    X_POSITION,
    Y_POSITION,
    Z_POSITION,
    X_ROTATION,
    Y_ROTATION,
    Z_ROTATION
};
const CHAR8 *const kChannelNames[6] = {"Xposition", "Yposition", "Zposition",
                                       "Xrotation", "Yrotation", "Zrotation"};

void Bind(MotionCapture::BvhJoint &joint) {
    for (const Binding &binding : kBindings) {
        if (joint.name == binding.fileName) {
            joint.joint = binding.joint;
            joint.boundName = ManData::JointName(binding.joint);
            return;
        }
    }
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

void MotionCapture::Clear() {
    delete m_root;
    m_root = nullptr;
    m_frames.clear();
    m_boundJoints.clear();
    m_mappedJointCount = 0;
    m_frameCount = 0;
    m_frameTime = 0.0f;
    m_hipHeight = 0.0f;
    m_timer.Reset();
}

const ManData *MotionCapture::GetFrame(std::int32_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < m_frames.size() ? &m_frames[i] : nullptr;
}

std::int32_t MotionCapture::Open(const CHAR8 *fileName) {
    const CHAR8 *name = fileName != nullptr ? fileName : "";
    LogMessage(0, name);
    Clear();
    File file;
    try {
        if (!HasExtensionA(name, ".bvh"))
            Fail(L"ファイルの拡張子が .bvh ではありません。");
        file.open(name, std::ios_base::in);
        if (!file.is_open())
            Fail(L"ファイルのオープンに失敗しました。");
        // Numbers are written with a point whatever the user's locale.
        file.imbue(std::locale::classic());
        m_stream = &file;
        Read();
        m_stream = nullptr;
        file.close();
        LogMessage(4, name);
        return 0;
    } catch (const BvhError &error) {
        LogMessage(1, name, error.text.c_str());
    } catch (const std::exception &error) {
        LogMessage(2, name, error.what());
    } catch (...) {
        LogMessage(3, name);
    }
    m_stream = nullptr;
    if (file.is_open())
        file.close();
    Clear();
    return -1;
}

void MotionCapture::Read() {
    ExpectWord("HIERARCHY");
    ReadRoot();
    ExpectWord("MOTION");
    ExpectWord("Frames:");
    if (!ReadInt(m_frameCount))
        Fail(L"ファイル内に総フレーム数（Frames:"
             L"）の値が見つからないか、不正な値が指定されています。");
    ExpectWord("Frame");
    ExpectWord("Time:");
    // A frame time that is no positive number would put every time past the end.
    if (!ReadFloat(m_frameTime) || !(m_frameTime > 0.0f) || !std::isfinite(m_frameTime))
        Fail(
            L"ファイル内にフレームタイム（FPS）の値が見つからないか、不正な値が指定されています。");
    // Whatever follows the frame time on its line is no frame.
    m_stream->ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    m_hipHeight = HipHeight();
    if (m_frameCount < 0)
        throw std::bad_array_new_length();
    // The frames grow with the lines read, so that a large count alone allocates nothing.
    CSTRING line;
    VECTOR<const CHAR8 *> words;
    for (std::int32_t i = 0; i < m_frameCount; ++i) {
        if (!ReadLine(line))
            break;
        // The line's words, found in place (as SplitWords would split them).
        words.clear();
        for (const CHAR8 *c = line.c_str(); *c != '\0';) {
            if (SysIsspace(static_cast<unsigned char>(*c))) {
                ++c;
                continue;
            }
            words.push_back(c);
            while (*c != '\0' && !SysIsspace(static_cast<unsigned char>(*c)))
                ++c;
        }
        m_frames.emplace_back();
        std::size_t p = 0;
        ReadFrame(m_frames.back(), *m_root, words, p);
    }
    if (m_frames.size() < static_cast<std::size_t>(m_frameCount))
        Fail(L"関節位置と関節回転角の時系列情報が不足しています。");
    // A file repeating bound names counts them again; there are only so many joints.
    m_mappedJointCount = std::min(CountMappedJoints(*m_root), std::int32_t(E_JOINT_COUNT));
    CollectBoundJoints(*m_root);
}

void MotionCapture::ExpectWord(const CHAR8 *word) {
    CSTRING read;
    if (!(*m_stream >> read) || read != word)
        Fail(L"ファイル内に ", word, L" が存在しないか、不正な位置に存在します。");
}

bool MotionCapture::NextWord(CSTRING &word) {
    return static_cast<bool>(*m_stream >> word);
}

bool MotionCapture::ReadWord(CSTRING &word) {
    return static_cast<bool>(*m_stream >> word);
}

bool MotionCapture::ReadInt(std::int32_t &value) {
    return static_cast<bool>(*m_stream >> value);
}

bool MotionCapture::ReadFloat(float &value) {
    return static_cast<bool>(*m_stream >> value);
}

bool MotionCapture::ReadLine(CSTRING &line) {
    while (std::getline(*m_stream, line)) {
        // A line of white space only (a CR of a CR LF end among it) is blank.
        if (line.find_first_not_of(" \t\r\n\v\f") != CSTRING::npos)
            return true;
    }
    return false;
}

void MotionCapture::ReadOffset(BvhJoint &joint) {
    ExpectWord("OFFSET");
    if (!ReadFloat(joint.offsetX))
        Fail(L"ファイル内に OFFSET の X 値が見つからないか、不正な値が指定されています。");
    if (!ReadFloat(joint.offsetY))
        Fail(L"ファイル内に OFFSET の Y 値が見つからないか、不正な値が指定されています。");
    if (!ReadFloat(joint.offsetZ))
        Fail(L"ファイル内に OFFSET の Z 値が見つからないか、不正な値が指定されています。");
}

void MotionCapture::ReadChannels(BvhJoint &joint) {
    ExpectWord("CHANNELS");
    std::int32_t count = 0;
    if (!ReadInt(count))
        Fail(L"ファイル内に CHANNELS "
             L"の関節自由度数の値が見つからないか、不正な値が指定されています。");
    if (count < 1 || count > 6)
        Fail(L"CHANNELS の関節自由度数の値が不正です。");
    for (std::int32_t i = 0; i < count; ++i) {
        CSTRING word;
        if (!ReadWord(word))
            Fail(L"CHANNELS の間接自由度の値が不足しています。");
        for (std::uint8_t kind = 0; kind < 6; ++kind) {
            if (word != kChannelNames[kind])
                continue;
            if (std::find(joint.channelKind.begin(), joint.channelKind.end(), kind) !=
                joint.channelKind.end())
                Fail(L"CHANNELS の間接自由度の値 ", word, L" が重複しています。");
            joint.channels.push_back(word);
            joint.channelKind.push_back(kind);
        }
    }
    if (joint.channels.size() != static_cast<std::size_t>(count))
        Fail(L"CHANNELS の間接自由度の数が一致していません。");
}

void MotionCapture::ReadJointHead(BvhJoint &joint) {
    Bind(joint);
    ExpectWord("{");
    ReadOffset(joint);
    ReadChannels(joint);
}

void MotionCapture::ReadRoot() {
    ExpectWord("ROOT");
    std::unique_ptr<BvhJoint> root(new BvhJoint);
    try {
        if (!ReadWord(root->name))
            Fail(L"ファイル内に ROOT のノード名が見つからないか、不正な値が指定されています。");
        if (root->name == "{" || root->name == "}")
            Fail(L"ファイル内に ROOT のノード名が見つかりません。");
        ReadJointHead(*root);
        ReadChildren(*root, 1);
    } catch (const BvhError &) {
        throw;
    } catch (...) {
        Fail(kUnknownError);
    }
    m_root = root.release();
}

void MotionCapture::ReadChildren(BvhJoint &joint, std::int32_t depth) {
    // The children belong to `joint` only once its body has been read whole.
    VECTOR<std::unique_ptr<BvhJoint>> children;
    try {
        for (;;) {
            CSTRING word;
            if (!NextWord(word))
                Fail(L"ファイル内に項目が存在しています。");
            if (word == "}")
                break;
            if (word == "JOINT") {
                std::unique_ptr<BvhJoint> child(new BvhJoint);
                if (!ReadWord(child->name))
                    Fail(L"ファイル内に JOINT "
                         L"のノード名が見つからないか、不正な値が指定されています。");
                if (child->name == "{" || child->name == "}")
                    Fail(L"ファイル内に JOINT のノード名が見つかりません。");
                // Deeper than any body: refused before it can exhaust the stack.
                if (depth >= kMaxDepth)
                    Fail(kUnknownError);
                ReadJointHead(*child);
                ReadChildren(*child, depth + 1);
                children.push_back(std::move(child));
            } else if (word == "End") {
                if (!children.empty())
                    Fail(L"End が不正な位置に存在します。");
                std::unique_ptr<BvhJoint> end(new BvhJoint);
                if (!ReadWord(end->name))
                    Fail(L"ファイル内に End "
                         L"のノード名が見つからないか、不正な値が指定されています。");
                if (end->name == "{" || end->name == "}")
                    Fail(L"ファイル内に End のノード名が見つかりません。");
                Bind(*end);
                ExpectWord("{");
                ReadOffset(*end);
                ExpectWord("}");
                ExpectWord("}"); // the End Site closes its joint too
                children.push_back(std::move(end));
                break;
            }
            // Any other word in a body is passed over.
        }
        if (children.empty())
            Fail(L"子階層として JOINT または End が存在しません。");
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

float MotionCapture::HipHeight() const {
    static const CHAR8 *const kChain[] = {"LeftHip", "LeftKnee", "LeftAnkle", "Site"};
    const WCS16 *const kMissing = L"ROOT関節（腰の位置）を持ち上げるための関節が不足しています。";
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
            current = current->children.front();
        }
    }
    // A height of 0 would make every root position infinite.
    if (h == 0.0f || !std::isfinite(h))
        Fail(kMissing);
    return h;
}

void MotionCapture::ReadFrame(ManData &frame, const BvhJoint &joint,
                              const VECTOR<const CHAR8 *> &words, std::size_t &p) const {
    if (joint.joint < 0) {
        p += joint.channels.size();
    } else {
        JointData &named = frame.named[joint.boundName];
        JointData &indexed = frame.joints[joint.joint];
        const float scale = joint.joint == E_JOINT_ROOT ? 1.0f / m_hipHeight : 1.0f;
        for (std::uint8_t kind : joint.channelKind) {
            // A line short of values reads the missing ones as 0.
            const float value = p < words.size() ? static_cast<float>(SysAtof(words[p])) : 0.0f;
            ++p;
            float *target[2] = {nullptr, nullptr};
            switch (kind) {
            case X_ROTATION:
                target[0] = &named.rx;
                target[1] = &indexed.rx;
                break;
            case Y_ROTATION:
                target[0] = &named.ry;
                target[1] = &indexed.ry;
                break;
            case Z_ROTATION:
                target[0] = &named.rz;
                target[1] = &indexed.rz;
                break;
            case X_POSITION:
                target[0] = &named.mx;
                target[1] = &indexed.mx;
                break;
            case Y_POSITION:
                target[0] = &named.my;
                target[1] = &indexed.my;
                break;
            default:
                target[0] = &named.mz;
                target[1] = &indexed.mz;
                break;
            }
            const bool position = kind <= Z_POSITION;
            *target[0] = *target[1] = position ? value * scale : value;
        }
    }
    for (const BvhJoint *child : joint.children)
        ReadFrame(frame, *child, words, p);
}

std::int32_t MotionCapture::CountMappedJoints(const BvhJoint &joint) {
    std::int32_t count = joint.boundName.empty() ? 0 : 1;
    for (const BvhJoint *child : joint.children)
        count += CountMappedJoints(*child);
    return count;
}

void MotionCapture::CollectBoundJoints(const BvhJoint &joint) {
    if (joint.joint >= 0 &&
        std::find(m_boundJoints.begin(), m_boundJoints.end(), joint.joint) == m_boundJoints.end()) {
        m_boundJoints.insert(
            std::upper_bound(m_boundJoints.begin(), m_boundJoints.end(), joint.joint), joint.joint);
    }
    for (const BvhJoint *child : joint.children)
        CollectBoundJoints(*child);
}

float MotionCapture::getTotaltime(std::int32_t from, std::int32_t to) const {
    const std::int32_t last = m_frameCount - 1;
    const std::int32_t a = from < 0 ? 0 : from >= last ? last : from;
    const std::int32_t b = to < 0 || to >= last ? last : to;
    return a < b ? static_cast<float>(b - a + 1) * m_frameTime : m_frameTime;
}

bool MotionCapture::getMotiondata(ManData &pose, float t, std::int32_t from, std::int32_t to,
                                  bool ydiff) const {
    const std::int32_t n = static_cast<std::int32_t>(m_frames.size());
    if (n == 0)
        return false;
    const std::int32_t last = n - 1;
    from = std::clamp(from, 0, last);
    // The end frame is the one before `to`; it stays among the frames.
    const std::int32_t end = std::clamp(to, 1, n) - 1;
    float q = t / m_frameTime;
    if (!(q > 0.0f))
        q = 0.0f;
    const float whole = std::trunc(q);
    const JointData &base = m_frames[from].joints[E_JOINT_ROOT];
    JointData &root = pose.joints[E_JOINT_ROOT];
    if (static_cast<double>(whole) + from >= end) {
        const ManData &frame = m_frames[end];
        const JointData &r = frame.joints[E_JOINT_ROOT];
        root.mx = r.mx - base.mx;
        root.my = ydiff ? r.my - base.my : r.my;
        root.mz = r.mz - base.mz;
        for (std::int32_t j : m_boundJoints) {
            const JointData &a = frame.joints[j];
            pose.joints[j].rx = a.rx;
            pose.joints[j].ry = a.ry;
            pose.joints[j].rz = a.rz;
        }
        return false;
    }
    const std::int32_t k = static_cast<std::int32_t>(whole) + from;
    const float w = q - whole;
    const float w1 = 1.0f - w;
    const ManData &f0 = m_frames[k];
    const ManData &f1 = m_frames[k + 1];
    const JointData &r0 = f0.joints[E_JOINT_ROOT];
    const JointData &r1 = f1.joints[E_JOINT_ROOT];
    root.mx = w1 * r0.mx + w * r1.mx - base.mx;
    root.my = w1 * r0.my + w * r1.my;
    if (ydiff)
        root.my -= base.my;
    root.mz = w1 * r0.mz + w * r1.mz - base.mz;
    for (std::int32_t j : m_boundJoints) {
        const JointData &a = f0.joints[j];
        const JointData &b = f1.joints[j];
        JointData &out = pose.joints[j];
        // No blend across a wrap of an angle.
        if (std::fabs(a.rx - b.rx) <= 179.0f && std::fabs(a.ry - b.ry) <= 179.0f &&
            std::fabs(a.rz - b.rz) <= 179.0f) {
            out.rx = w1 * a.rx + w * b.rx;
            out.ry = w1 * a.ry + w * b.ry;
            out.rz = w1 * a.rz + w * b.rz;
        } else {
            out.rx = a.rx;
            out.ry = a.ry;
            out.rz = a.rz;
        }
    }
    return true;
}

} // namespace qorv
