// Frames of the device's replies and the receive buffer that cuts them out.
#include "tracer/core/ReplyParser.h"

#include <gtest/gtest.h>

using namespace gx514;

namespace {

// Returns the name of the kind, so a failed EXPECT_STREQ prints readable kinds; "?" covers values
// outside the listed enumerators.
const char* KindName(TReplyKind k)
{
    switch (k) {
    case TReplyKind::Ignored: return "Ignored";
    case TReplyKind::Error: return "Error";
    case TReplyKind::Parameters: return "Parameters";
    case TReplyKind::MalformedParameters: return "MalformedParameters";
    case TReplyKind::Calibration: return "Calibration";
    case TReplyKind::IncompleteCalibration: return "IncompleteCalibration";
    }
    return "?";
}

// A complete calibration frame: 18 signed values after "K: ", each followed by a comma, then the
// terminator.
const QByteArray FullK = "K: 20000,-15,40000,0,100000,0,200000,0,1000,0,2000,0,4000,0,8000,0,200000,0,#";

}  // namespace

TEST(ParseFrame, ClassifiesFrames)
{
    // errorCode is -1 wherever the frame carries no digits directly after its "E", as "XE#" and
    // "EX3#" show.
    struct Case {
        QByteArray frame;
        TReplyKind kind;
        int errorCode;
    } cases[] = {
        {"E3#", TReplyKind::Error, 3},
        {"E#", TReplyKind::Error, -1},
        {"XE#", TReplyKind::Error, -1},
        {"EX3#", TReplyKind::Error, -1},
        {"G:123,500,100,1000,2,E5#", TReplyKind::Error, 5},  // an "E" anywhere makes an error frame
        {"G:1,2,3,4,0,#", TReplyKind::Parameters, -1},
        {"\r\nG:1,2,3,4,0,\r\n#", TReplyKind::Parameters, -1},
        {"G:1,2,3,4,0#", TReplyKind::MalformedParameters, -1},  // the fifth field needs its comma
        {"G:1,2,3,4,#", TReplyKind::MalformedParameters, -1},
        {"G:1,2,x,4,0,#", TReplyKind::MalformedParameters, -1},
        {"G:1,2,,4,0,#", TReplyKind::MalformedParameters, -1},
        {"G:1234567890,2,3,4,0,#", TReplyKind::MalformedParameters, -1},  // too long for a value
        {"G#", TReplyKind::MalformedParameters, -1},
        {"G", TReplyKind::MalformedParameters, -1},
        {FullK, TReplyKind::Calibration, -1},
        {"K:#", TReplyKind::IncompleteCalibration, -1},  // no digit after the "K"
        {"K", TReplyKind::IncompleteCalibration, -1},
        {"K:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,#", TReplyKind::IncompleteCalibration, -1},
        {"K:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18#", TReplyKind::IncompleteCalibration, -1},
        {"K:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,99999999999,#", TReplyKind::IncompleteCalibration, -1},
        {"G:1,2,3,4,0,K#", TReplyKind::Parameters, -1},  // "G" wins over "K"
        {"V1.0#", TReplyKind::Ignored, -1},
        {"#", TReplyKind::Ignored, -1},
    };
    for (const auto& c : cases) {
        const TDeviceReply r = ParseFrame(c.frame);
        EXPECT_STREQ(KindName(r.Kind), KindName(c.kind)) << c.frame.constData();
        EXPECT_EQ(r.ErrorCode, c.errorCode) << c.frame.constData();
    }
}

TEST(ParseFrame, ParameterFields)
{
    // Anything after the fifth comma is ignored, and a field may be negative.
    const TDeviceReply r = ParseFrame("G:123,500,100,-1000,2,trailing ignored#");
    ASSERT_EQ(r.Kind, TReplyKind::Parameters);
    EXPECT_EQ(r.Parameters, (TParameterReply{123, 500, 100, -1000, 2}));
}

TEST(ParseFrame, CalibrationSkipsLeadingNonDigits)
{
    const TDeviceReply r = ParseFrame(FullK);
    ASSERT_EQ(r.Kind, TReplyKind::Calibration);
    EXPECT_EQ(r.CalibrationValues[0], 20000);
    EXPECT_EQ(r.CalibrationValues[1], -15);
    EXPECT_EQ(r.CalibrationValues[16], 200000);
    EXPECT_EQ(r.CalibrationValues[17], 0);
}

TEST(ReceiveBuffer, CutsFramesAcrossAndWithinReads)
{
    // Append returns the frames completed by this read, each ending at its '#', and keeps the rest
    // as Pending.
    TReceiveBuffer b;
    EXPECT_TRUE(b.Append("G:12").empty());
    EXPECT_EQ(b.Pending(), QByteArray("G:12"));
    auto frames = b.Append("3,500,100,1000,2,#");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], QByteArray("G:123,500,100,1000,2,#"));

    // One read can complete several frames. The CR LF following the last '#' stays in front of the
    // partial "K:1" and becomes part of the next frame.
    frames = b.Append("E4#G:1,2,3,4,0,#\r\nK:1");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], QByteArray("E4#"));
    EXPECT_EQ(frames[1], QByteArray("G:1,2,3,4,0,#"));
    EXPECT_EQ(b.Pending(), QByteArray("\r\nK:1"));
}

TEST(ReceiveBuffer, LoneTerminatorsAreDropped)
{
    TReceiveBuffer b;
    // A frame holding only a '#', even after CR LF, is dropped rather than returned.
    EXPECT_TRUE(b.Append("#").empty());
    EXPECT_TRUE(b.Append("##").empty());
    EXPECT_TRUE(b.Append("\r\n#").empty());
    EXPECT_TRUE(b.Pending().isEmpty());
}

TEST(ReceiveBuffer, NoiseWithoutTerminatorIsBounded)
{
    TReceiveBuffer b;
    const QByteArray noise(1000, 'x');
    // Ten reads of 1000 bytes without a '#': the pending buffer stays at or below MaxPending, and
    // Discarded counts the bytes cut off.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(b.Append(noise).empty());
    EXPECT_LE(b.Pending().size(), TReceiveBuffer::MaxPending);
    EXPECT_GT(b.Discarded(), 0);
    // Reception goes on: the next frame arrives whole.
    const auto frames = b.Append("E1#");
    ASSERT_EQ(frames.size(), 1u);
    // The frame completed after the noise still parses as error code 1.
    EXPECT_EQ(ParseFrame(frames.back()).ErrorCode, 1);
}
