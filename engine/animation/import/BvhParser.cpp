/*
 * Reads BVH text into a RawMotion in one forward pass: first the joint hierarchy, then one
 * transform per joint and frame. A tokenizer with one token of lookahead feeds a recursive descent
 * parser. The hierarchy records each joint's channels in file order, and the motion part depends
 * on that list, because its numbers carry no labels and are matched to channels by position alone.
 * Scale and mirroring are applied as values are stored. The first failure ends the parse and
 * travels up as false, with its message kept in the parser.
 */
#include "engine/animation/import/BvhParser.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/core/Log.h"

namespace engine
{
namespace
{

enum class EChannel
{
    PosX,
    PosY,
    PosZ,
    RotX,
    RotY,
    RotZ,
};

// Splits the text into whitespace-separated tokens, remembering the line of each.
// Rigs with fingers and faces stay far below these; the limits keep the recursive hierarchy
// parse off the end of the stack and the import's per-joint work bounded.
constexpr int k_maxJoints = 1024;
constexpr int k_maxJointDepth = 256;
// Frame rates from 0.1 Hz to 10 kHz.
constexpr float k_minFrameTime = 1e-4f;
constexpr float k_maxFrameTime = 10.0f;

// Tokens are views into the caller's text, not copies, so that text must outlive the parse. Only
// whitespace separates them: "{" directly after a name would become part of the name.
class Tokens
{
public:
    explicit Tokens(std::string_view a_text) : m_text(a_text) {}

    // On false a_token is left as it was. Newlines are counted while skipping the space before a
    // token, so Line() is the line of the token just returned.
    bool Next(std::string_view& a_token)
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
        {
            m_line += m_text[m_pos] == '\n' ? 1 : 0;
            ++m_pos;
        }
        if (m_pos >= m_text.size())
        {
            return false;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]))
        {
            ++m_pos;
        }
        a_token = m_text.substr(start, m_pos - start);
        return true;
    }
    int Line() const { return m_line; }
    // Characters after the last token read, whitespace included. A peeked token already counts as
    // read here.
    std::size_t Remaining() const { return m_text.size() - m_pos; }

private:
    static bool IsSpace(char a_c) { return a_c == ' ' || a_c == '\t' || a_c == '\n' || a_c == '\r'; }
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// The joint's channels in the order the file lists them, which is both the order of its values in
// a frame and the order its rotations multiply in.
struct JointChannels
{
    std::vector<EChannel> channels;
};

// Holds the state of a single parse: the position in the text, the lookahead token and the first
// error. It fills a_out by reference as it goes, so a failed run leaves the part read so far
// there.
class Parser
{
public:
    Parser(std::string_view a_text, float a_scale, bool a_mirror, RawMotion& a_out)
        : m_tokens(a_text), m_scale(a_scale), m_mirror(a_mirror), m_out(a_out)
    {
    }

    bool Run(std::string& a_error)
    {
        if (!Expect("HIERARCHY") || !Expect("ROOT"))
        {
            a_error = m_error;
            return false;
        }
        if (!ParseJoint(-1, 1))
        {
            a_error = m_error;
            return false;
        }
        std::string_view token;
        // A file may hold several roots, each with parent -1. Peeking rather than taking leaves
        // the "MOTION" token in place for ParseMotion.
        while (Peek(token) && token == "ROOT")
        {
            Take();
            if (!ParseJoint(-1, 1))
            {
                a_error = m_error;
                return false;
            }
        }
        if (!ParseMotion())
        {
            a_error = m_error;
            return false;
        }
        return true;
    }

private:
    // Returns false in every case so that callers can write "return Fail(...)". A message already
    // set is kept, since the first one is closest to the cause.
    bool Fail(std::string a_why)
    {
        if (m_error.empty())
        {
            m_error = Str("line ", m_tokens.Line(), ": ", a_why);
        }
        return false;
    }
    // Reads a token at most once until Take releases it. At the end of the text a_token receives
    // the previous token again, so callers must test the result before looking at it.
    bool Peek(std::string_view& a_token)
    {
        if (!m_hasPeek)
        {
            m_hasPeek = m_tokens.Next(m_peek);
        }
        a_token = m_peek;
        return m_hasPeek;
    }
    bool Take(std::string_view* a_token = nullptr)
    {
        std::string_view t;
        if (!Peek(t))
        {
            return false;
        }
        m_hasPeek = false;
        if (a_token != nullptr)
        {
            *a_token = t;
        }
        return true;
    }
    bool Expect(std::string_view a_word)
    {
        std::string_view t;
        if (!Take(&t))
        {
            return Fail(Str("expected '", a_word, "' but the file ended"));
        }
        if (t != a_word)
        {
            return Fail(Str("expected '", a_word, "', found '", t, "'"));
        }
        return true;
    }
    bool Number(float& a_value)
    {
        std::string_view t;
        if (!Take(&t))
        {
            return Fail("expected a number but the file ended");
        }
        const char* end = t.data() + t.size();
        const char* begin = t.data();
        // std::from_chars accepts a minus sign but no leading plus, so "+1.5" is read from the
        // "1".
        if (begin != end && *begin == '+')
        {
            ++begin;
        }
        const auto result = std::from_chars(begin, end, a_value);
        // The whole token must be consumed, which refuses "1.5x". The finite check is needed
        // because from_chars also accepts "inf" and "nan", which would spread through the poses.
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(a_value))
        {
            return Fail(Str("'", t, "' is not a number"));
        }
        return true;
    }
    bool Integer(int& a_value)
    {
        std::string_view t;
        if (!Take(&t))
        {
            return Fail("expected a count but the file ended");
        }
        const auto result = std::from_chars(t.data(), t.data() + t.size(), a_value);
        // A value too large for int comes back as an error code, so it is refused here along with
        // negative counts and tokens such as "12.0".
        if (result.ec != std::errc() || result.ptr != t.data() + t.size() || a_value < 0)
        {
            return Fail(Str("'", t, "' is not a count"));
        }
        return true;
    }
    // For offsets and positions only; rotations have no length to scale and are mirrored in
    // ParseMotion. With scale 0.01 and mirroring, (10, 90, 0) becomes (-0.1, 0.9, 0).
    Vec3 ToOurs(const Vec3& a_v) const
    {
        const Vec3 scaled = a_v * m_scale;
        return m_mirror ? Vec3{-scaled.x, scaled.y, scaled.z} : scaled;
    }

    // Reads one joint from its name to its closing brace, with its children by recursion. The
    // caller has already taken "ROOT" or "JOINT".
    bool ParseJoint(int a_parent, int a_depth)
    {
        std::string_view name;
        if (!Take(&name))
        {
            return Fail("expected a joint name");
        }
        if (m_out.JointCount() == k_maxJoints)
        {
            return Fail(Str("more than ", k_maxJoints, " joints"));
        }
        if (a_depth > k_maxJointDepth)
        {
            return Fail(Str("joints nested deeper than ", k_maxJointDepth, " levels"));
        }
        // The joint's entries are appended before its children are read, so a parent's index is
        // always lower than its children's. The arrays here and m_channels grow together and share
        // this index. Later accesses go through the index, since a child's push_back can move the
        // elements.
        const int index = m_out.JointCount();
        m_out.jointNames.emplace_back(name);
        m_out.parents.push_back(a_parent);
        m_out.offsets.emplace_back();
        m_out.animatedPosition.push_back(false);
        m_channels.emplace_back();
        if (!Expect("{") || !Expect("OFFSET"))
        {
            return false;
        }
        Vec3 offset;
        if (!Number(offset.x) || !Number(offset.y) || !Number(offset.z))
        {
            return false;
        }
        m_out.offsets[static_cast<std::size_t>(index)].translation = ToOurs(offset);
        std::string_view token;
        // The channel list is optional: a joint without one takes no values from the motion and
        // keeps its offset and no rotation in every frame.
        if (Peek(token) && token == "CHANNELS")
        {
            Take();
            int count = 0;
            if (!Integer(count))
            {
                return false;
            }
            if (count > 6)
            {
                return Fail(Str("joint '", name, "' has ", count, " channels, at most 6 are allowed"));
            }
            for (int c = 0; c < count; ++c)
            {
                std::string_view ch;
                if (!Take(&ch))
                {
                    return Fail("expected a channel name");
                }
                EChannel channel{};
                if (ch == "Xposition")
                {
                    channel = EChannel::PosX;
                }
                else if (ch == "Yposition")
                {
                    channel = EChannel::PosY;
                }
                else if (ch == "Zposition")
                {
                    channel = EChannel::PosZ;
                }
                else if (ch == "Xrotation")
                {
                    channel = EChannel::RotX;
                }
                else if (ch == "Yrotation")
                {
                    channel = EChannel::RotY;
                }
                else if (ch == "Zrotation")
                {
                    channel = EChannel::RotZ;
                }
                else
                {
                    return Fail(Str("unknown channel '", ch, "'"));
                }
                if (channel == EChannel::PosX || channel == EChannel::PosY || channel == EChannel::PosZ)
                {
                    // One position channel is enough to make the motion, not the offset, supply
                    // the joint's whole translation.
                    m_out.animatedPosition[static_cast<std::size_t>(index)] = true;
                }
                m_channels[static_cast<std::size_t>(index)].channels.push_back(channel);
            }
        }
        // Children and end sites may come in any number and order. A nested call consumes its own
        // closing brace, so a "}" seen here closes this joint.
        while (true)
        {
            if (!Take(&token))
            {
                return Fail(Str("joint '", name, "' is not closed"));
            }
            if (token == "}")
            {
                return true;
            }
            if (token == "JOINT")
            {
                if (!ParseJoint(index, a_depth + 1))
                {
                    return false;
                }
            }
            else if (token == "End")
            {
                // End Site { OFFSET x y z }: marks a chain's tip; nothing to animate.
                float ignored = 0.0f;
                // The three numbers must still be valid, though their values are dropped; no joint
                // is added for the tip.
                if (!Expect("Site") || !Expect("{") || !Expect("OFFSET") || !Number(ignored) ||
                    !Number(ignored) || !Number(ignored) || !Expect("}"))
                {
                    return false;
                }
            }
            else
            {
                return Fail(Str("unexpected '", token, "' in joint '", name, "'"));
            }
        }
    }

    bool ParseMotion()
    {
        int frames = 0;
        float frameTime = 0.0f;
        if (!Expect("MOTION") || !Expect("Frames:") || !Integer(frames) || !Expect("Frame") ||
            !Expect("Time:") || !Number(frameTime))
        {
            return false;
        }
        if (frames < 1)
        {
            return Fail("the motion has no frames");
        }
        if (!(frameTime >= k_minFrameTime && frameTime <= k_maxFrameTime))
        {
            return Fail(Str("frame time ", frameTime, " s is outside ", k_minFrameTime, " to ", k_maxFrameTime, " s"));
        }
        // Each value takes at least one character: a frame count the text cannot hold is refused
        // before the poses are allocated (a corrupt count would ask for gigabytes).
        std::size_t perFrame = 0;
        // Values in one frame over all joints: a root with 6 channels and 20 joints with 3 make
        // 66.
        for (const JointChannels& joint : m_channels)
        {
            perFrame += joint.channels.size();
        }
        // Widened to 64 bits before multiplying, as a large frame count times the channels would
        // overflow 32 bits. 1000 frames of 66 values need at least 66000 characters after the
        // frame time.
        const std::uint64_t values = static_cast<std::uint64_t>(frames) * perFrame;
        // Without channels the text does not bound the frame count; the clip limit does.
        if (perFrame == 0 ? frames > Clip::k_maxFrames : values > m_tokens.Remaining())
        {
            return Fail(
                Str("Frames: ", frames, " of ", perFrame, " values each is more than the file holds"));
        }
        m_out.frameCount = frames;
        m_out.frameTime = frameTime;
        const int joints = m_out.JointCount();
        m_out.locals.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(joints));
        for (int f = 0; f < frames; ++f)
        {
            // Joints are visited in the order the hierarchy declared them, the order in which the
            // file writes a frame's values. Any other order would hand numbers to the wrong
            // joints.
            for (int j = 0; j < joints; ++j)
            {
                // Starts from the rest offset, already scaled and mirrored, so a joint with
                // rotation channels only keeps its bone length.
                Transform local = m_out.offsets[static_cast<std::size_t>(j)];
                Vec3 position = Vec3::Zero();
                // Each rotation channel multiplies on the right, so the list Zrotation Xrotation
                // Yrotation gives Z * X * Y.
                Quat rotation = Quat::Identity();
                for (EChannel channel : m_channels[static_cast<std::size_t>(j)].channels)
                {
                    float v = 0.0f;
                    std::string_view next;
                    // Peeking first tells a text that ends early from a malformed number, and lets
                    // the message name the frame.
                    if (!Peek(next))
                    {
                        m_error = Str("the motion ends in frame ", f, ", but Frames: says ", frames);
                        return false;
                    }
                    if (!Number(v))
                    {
                        return false;
                    }
                    switch (channel)
                    {
                        case EChannel::PosX:
                            position.x = v;
                            break;
                        case EChannel::PosY:
                            position.y = v;
                            break;
                        case EChannel::PosZ:
                            position.z = v;
                            break;
                        // Listed first is applied last (outermost): R = R1 R2 R3.
                        case EChannel::RotX:
                            rotation = rotation * Quat::AngleAxis(v, Vec3::Right());
                            break;
                        case EChannel::RotY:
                            rotation = rotation * Quat::AngleAxis(v, Vec3::Up());
                            break;
                        case EChannel::RotZ:
                            rotation = rotation * Quat::AngleAxis(v, Vec3::Forward());
                            break;
                    }
                }
                if (m_out.animatedPosition[static_cast<std::size_t>(j)])
                {
                    // Replaces the offset instead of adding to it. The position is gathered in the
                    // file's axes and units and converted once here; an axis without a channel
                    // stays 0.
                    local.translation = ToOurs(position);
                }
                // Mirroring x conjugates a rotation: its axis' y and z components change sign.
                rotation = rotation.Normalized();
                // A turn of 30 degrees about y becomes -30, while a turn about x is unchanged.
                // This has to match the x flip in ToOurs, or the limbs would turn against their
                // mirrored offsets.
                local.rotation = m_mirror ? Quat{rotation.x, -rotation.y, -rotation.z, rotation.w} : rotation;
                m_out.Local(f, j) = local;
            }
        }
        std::string_view extra;
        // Trailing whitespace yields no token and is accepted. Anything else means the frame or
        // channel counts disagree with the data, so the poses already read may be misaligned.
        if (Take(&extra))
        {
            return Fail(Str("unexpected '", extra, "' after the last frame (more values than Frames: says)"));
        }
        return true;
    }

    Tokens m_tokens;
    float m_scale;
    bool m_mirror;
    RawMotion& m_out;
    std::vector<JointChannels> m_channels;
    std::string m_error;
    std::string_view m_peek;
    bool m_hasPeek = false;
};

}  // namespace

bool BvhParser::Parse(std::string_view a_text, float a_unitScale, bool a_mirrorX, RawMotion& a_out,
                      std::string& a_error)
{
    // Clears whatever a_out held, because the parser appends joints and numbers them from the
    // current count. a_error is written only on failure.
    a_out = RawMotion{};
    Parser parser(a_text, a_unitScale, a_mirrorX, a_out);
    return parser.Run(a_error);
}

}  // namespace engine
