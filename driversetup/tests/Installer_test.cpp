// The installer's sequences on a simulated Windows: detection, installation
// with its fallbacks, removal of matching devices with their driver files and
// how the steps' results make the answer, and the relay of a 32-bit process.

#include "driversetup/Installer.h"
#include "driversetup/sim/SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <functional>

namespace wendrik {
namespace {

using sim::MultiSz;
using sim::RegSz;
using sim::TSimDevice;
using sim::TSimulatedPlatform;
using sim::Unterminated;
using TCalls = std::vector<std::string>;

// The tests expect a hardware id that contains this text, such as USB\VID_1A2B&PID_0001&REV_0100,
// to count as the instrument.
constexpr const char* Fragment = "VID_1A2B&PID_0001";

// The other fields keep their defaults: no service, an empty driver list and an empty driver key.
TSimDevice DeviceWithIds(std::initializer_list<std::u16string_view> ids, bool present = true)
{
    TSimDevice d;
    d.Present = present;
    d.HardwareIds = MultiSz(ids);
    return d;
}

// ---- Detection ----

TEST(DetectInstrument, LooksAtPresentDevicesOnly)
{
    TSimulatedPlatform sys;
    TInstaller installer(sys);
    sys.DeviceTree.push_back(DeviceWithIds({u"PCI\\VEN_8086&DEV_1234"}));
    // A matching id on a device that is not attached must not count, since detection enumerates
    // present devices only.
    sys.DeviceTree.push_back(DeviceWithIds({u"USB\\VID_1A2B&PID_0001"}, false));
    EXPECT_FALSE(installer.DetectInstrument(Fragment));

    // An id with more after the fragment still matches.
    sys.DeviceTree.push_back(DeviceWithIds({u"USB\\VID_1A2B&PID_0001&REV_0100"}));
    EXPECT_TRUE(installer.DetectInstrument(Fragment));
    EXPECT_EQ(sys.Calls.back(), "Devices present");
}

TEST(DetectInstrument, PassesOverUnreadableDevicesAndRefusesWhatItCannotTake)
{
    TSimulatedPlatform sys;
    TInstaller installer(sys);
    // A default TSimDevice has no hardware ids, so its property read fails and detection must move
    // on to the next device.
    TSimDevice unreadable;
    sys.DeviceTree.push_back(unreadable);
    sys.DeviceTree.push_back(DeviceWithIds({u"USB\\VID_1A2B&PID_0001"}));
    EXPECT_TRUE(installer.DetectInstrument(Fragment));

    EXPECT_FALSE(installer.DetectInstrument(nullptr));
    // The empty fragment is accepted here, unlike in removal, and matches the first present device
    // with readable ids.
    EXPECT_TRUE(installer.DetectInstrument(""));               // any present device with an id
    // 0xFF cannot lead a UTF-8 sequence, so Widen fails and nothing is searched.
    EXPECT_FALSE(installer.DetectInstrument("VID_1A2B\xff"));  // not in the system code page

    sys.DeviceSetFails = true;
    // Devices returns null, and detection answers false.
    EXPECT_FALSE(installer.DetectInstrument(Fragment));
}

// ---- Installation ----

struct TInstallCase {
    const char* name;
    // Each flag sets the matching TSimulatedPlatform field; calls is the expected trace in Calls
    // and answer is InstallDriver's result.
    bool hasNewDev;
    bool newDevSucceeds;
    bool copySucceeds;
    bool classSucceeds;
    TCalls calls;
    bool answer;
};

TEST(InstallDriver, OrderAndFallbacks)
{
    // The trace when NewDev does the install: its call, then the class installer on the same path.
    const TCalls both = {"DiInstallDriver C:\\Treiber\\qv7.inf", "InstallClass C:\\Treiber\\qv7.inf"};
    // The rows show CopyOemInf is tried only without NewDev, InstallClass only after a successful
    // first step, and only that first step decides the answer. The first row sets copySucceeds
    // false to show the copy is never attempted.
    const TInstallCase cases[] = {
        {"NewDev installs", true, true, false, true, both, true},
        {"NewDev's failure is the answer", true, false, true, true, {"DiInstallDriver C:\\Treiber\\qv7.inf"}, false},
        {"without NewDev the INF is copied",
         false,
         false,
         true,
         true,
         {"CopyOemInf C:\\Treiber\\qv7.inf", "InstallClass C:\\Treiber\\qv7.inf"},
         true},
        {"a failed copy", false, false, false, true, {"CopyOemInf C:\\Treiber\\qv7.inf"}, false},
        {"the class installer does not change the answer", true, true, true, false, both, true},
    };
    for (const auto& c : cases) {
        // A fresh platform per case, so Calls and the temporary folder never carry over.
        TSimulatedPlatform sys;
        sys.HasDiInstallDriverW = c.hasNewDev;
        sys.DiInstallDriverWSucceeds = c.newDevSucceeds;
        sys.CopyOemInfSucceeds = c.copySucceeds;
        sys.InstallClassSucceeds = c.classSucceeds;
        EXPECT_EQ(TInstaller(sys).InstallDriver("C:\\Treiber\\qv7.inf"), c.answer) << c.name;
        EXPECT_EQ(sys.Calls, c.calls) << c.name;
    }
}

TEST(InstallDriver, TakesTheTextInTheSystemCodePage)
{
    TSimulatedPlatform sys;
    // The path holds a valid two-byte UTF-8 sequence; after Widen and back through Utf8 the log
    // shows the same bytes.
    EXPECT_TRUE(TInstaller(sys).InstallDriver("C:\\Tr\xc3\xa4iber\\qv7.inf"));
    ASSERT_FALSE(sys.Calls.empty());
    EXPECT_EQ(sys.Calls[0], "DiInstallDriver C:\\Tr\xc3\xa4iber\\qv7.inf");

    sys.Calls.clear();
    EXPECT_FALSE(TInstaller(sys).InstallDriver(nullptr));
    // 0xE4 announces a three-byte sequence but the next byte i is no continuation byte, so Widen
    // fails.
    EXPECT_FALSE(TInstaller(sys).InstallDriver("C:\\Tr\xe4iber\\qv7.inf"));
    // Neither refused call reaches the platform at all.
    EXPECT_TRUE(sys.Calls.empty());
}

// ---- Removal ----

// A machine with the instrument installed from its package (oem7.inf), a
// second instrument of the same kind that is not attached, and a device of
// another kind. The instrument's driver list also offers Windows' own
// usb.inf and another vendor's package, which must stay.
class TInstrumentMachine {
public:
    TInstrumentMachine()
    {
        // Index 0 is the PCI device, 1 the attached instrument, 2 the instrument that is not
        // attached; the tests refer to these indices and to #1 and #2 in Calls.
        sys.DeviceTree.push_back(DeviceWithIds({u"PCI\\VEN_8086&DEV_1234"}));
        sys.DeviceTree.push_back(Instrument(true));
        sys.DeviceTree.push_back(Instrument(false));
        sys.Services[u"qv7usb"] = u"\\SystemRoot\\System32\\drivers\\qv7usb.sys";
        sys.Services[u"pci"] = u"\\SystemRoot\\System32\\drivers\\pci.sys";
        // The PCI device gets its own service and driver key, so any step that took files from the
        // wrong device would delete pci.sys or machine.inf.
        sys.DeviceTree[0].Service = RegSz(u"pci");
        sys.DeviceTree[0].DriverKey->push_back({u"InfPath", RegSz(u"machine.inf")});

        // The package and its PNF, another vendor's package, Windows' own usb.inf and the PCI
        // device's INF, all of which Find must tell apart.
        for (const auto* name :
             {u"oem7.inf", u"oem7.PNF", u"oem3.inf", u"oem3.PNF", u"usb.inf", u"usb.PNF", u"machine.inf"})
            sys.PutFile(TFolder::Inf, name);
        // Copies of the package in INF/OTHER that removal must also delete.
        for (const auto* name : {u"oem7.inf", u"oem7.PNF"})
            sys.PutFile(TFolder::InfOther, name);
        // usbport.sys is named by no device; it must simply stay.
        for (const auto* name : {u"qv7usb.sys", u"qv7ntmp.sys", u"pci.sys", u"usbport.sys"})
            sys.PutFile(TFolder::Drivers, name);
    }

    static TSimDevice Instrument(bool present)
    {
        TSimDevice d = DeviceWithIds({u"USB\\VID_1A2B&PID_0001&REV_0100", u"USB\\VID_1A2B&PID_0001"}, present);
        d.Service = RegSz(u"qv7usb");
        // usb.inf and oem3.inf lie in the INF folder but belong to other packages; oem9.inf lies
        // outside it, so the simulated list offers it whatever files exist. The two oem7.inf
        // entries share one INF.
        d.CompatibleDrivers = std::vector<TDriverNode>{
            {u"C:\\Windows\\INF\\usb.inf", MultiSz({u"USB\\CLASS_FF"})},
            {u"C:\\Windows\\INF\\oem7.inf", MultiSz({u"USB\\VID_1A2B&PID_0001"})},
            {u"C:\\Windows\\INF\\oem7.inf", MultiSz({u"USB\\VID_1A2B&PID_0001&REV_0100"})},
            {u"C:\\Windows\\INF\\oem3.inf", MultiSz({u"USB\\CLASS_FF&SUBCLASS_00"})},
            {u"D:\\Pakete\\oem9.inf", MultiSz({u"USB\\VID_1A2B&PID_0001"})},
        };
        // InfPath names the package's INF; NTMPDriver names an extra driver file in
        // System32/drivers.
        d.DriverKey = {{u"InfPath", RegSz(u"oem7.inf")}, {u"NTMPDriver", RegSz(u"qv7ntmp.sys")}};
        return d;
    }

    // A new installer each call, on the same machine state.
    bool Uninstall() { return TInstaller(sys).UninstallDriver(Fragment); }

    // The instrument's package and driver files are gone; Windows' own files
    // and those of other packages and devices are all still there.
    void ExpectOnlyTheInstrumentsFilesGone()
    {
        for (const auto* name : {u"oem7.inf", u"oem7.PNF"}) {
            EXPECT_FALSE(sys.Exists(TFolder::Inf, name)) << sim::Utf8(name);
            EXPECT_FALSE(sys.Exists(TFolder::InfOther, name)) << sim::Utf8(name);
        }
        EXPECT_FALSE(sys.Exists(TFolder::Drivers, u"qv7usb.sys"));
        EXPECT_FALSE(sys.Exists(TFolder::Drivers, u"qv7ntmp.sys"));
        for (const auto* name : {u"oem3.inf", u"oem3.PNF", u"usb.inf", u"usb.PNF", u"machine.inf"})
            EXPECT_TRUE(sys.Exists(TFolder::Inf, name)) << sim::Utf8(name);
        EXPECT_TRUE(sys.Exists(TFolder::Drivers, u"pci.sys"));
        EXPECT_TRUE(sys.Exists(TFolder::Drivers, u"usbport.sys"));
    }

    TSimulatedPlatform sys;
};

// Joins the gtest base with the machine, so test bodies reach sys and Uninstall directly.
class UninstallFixture : public ::testing::Test, public TInstrumentMachine {};

TEST_F(UninstallFixture, RemovesEveryMatchingDeviceStepByStep)
{
    // Without UninstallOemInf the installer deletes the package's files itself, which puts each
    // deletion in the trace.
    sys.HasUninstallOemInf = false;
    EXPECT_TRUE(Uninstall());

    // The expected order for device #1: files of the package found through the driver list, then
    // the same files through the driver key along with the INF/OTHER copies, the service binary,
    // the extra driver file, the key and finally the device. The second deletions of oem7 in INF
    // come after the first already removed them.
    const TCalls firstInstrument = {
        "CompatibleDrivers #1",
        "DeleteFile INF/oem7.inf",
        "DeleteFile INF/oem7.PNF",
        "OpenDriverKey #1",
        "DeleteFile INF/oem7.inf",
        "DeleteFile INF/oem7.PNF",
        "DeleteFile INF/OTHER/oem7.inf",
        "DeleteFile INF/OTHER/oem7.PNF",
        "ServiceBinaryPath qv7usb",
        "DeleteFile System32/drivers/qv7usb.sys",
        "OpenDriverKey #1",
        "DeleteFile System32/drivers/qv7ntmp.sys",
        "DeleteDriverKey #1",
        "DiUninstallDevice #1",
    };
    // Guards the slice below; the extra 1 is the enumeration call that comes first.
    ASSERT_GT(sys.Calls.size(), 1 + firstInstrument.size());
    // Removal enumerates all devices, not only attached ones, so the absent instrument is also
    // reached.
    EXPECT_EQ(sys.Calls[0], "Devices all");
    EXPECT_EQ(
        TCalls(sys.Calls.begin() + 1, sys.Calls.begin() + 1 + static_cast<std::ptrdiff_t>(firstInstrument.size())),
        firstInstrument);
    // The absent instrument, device #2, is removed last.
    EXPECT_EQ(sys.Calls.back(), "DiUninstallDevice #2");

    // The PCI device is enumerated too but must be left untouched.
    EXPECT_FALSE(sys.DeviceTree[0].Removed);
    EXPECT_FALSE(sys.DeviceTree[0].DriverKeyDeleted);
    for (const std::size_t i : {1, 2}) {
        EXPECT_TRUE(sys.DeviceTree[i].Removed) << i;
        EXPECT_TRUE(sys.DeviceTree[i].DriverKeyDeleted) << i;
    }
    ExpectOnlyTheInstrumentsFilesGone();
}

TEST_F(UninstallFixture, HandsTheDevicesPackageToSetupApiOnce)
{
    EXPECT_TRUE(Uninstall());
    TCalls uninstalled;
    // Keeps only the SetupAPI package calls out of the whole trace.
    for (const auto& call : sys.Calls)
        if (call.starts_with("UninstallOemInf"))
            uninstalled.push_back(call);
    // Once: the second driver of the package shares its INF, and the second
    // instrument's list no longer offers it.
    EXPECT_EQ(uninstalled, TCalls{"UninstallOemInf oem7.inf"});
    ExpectOnlyTheInstrumentsFilesGone();
}

struct TStepCase {
    const char* name;
    // Changes a fresh machine before the run; answer is what UninstallDriver must then return.
    std::function<void(TSimulatedPlatform&)> spoil;
    bool answer;
};

// Whatever goes wrong, every later step and every other device is still
// done; the failure only decides the answer.
TEST_F(UninstallFixture, HowTheStepsMakeTheAnswer)
{
    // Index 1 is the attached instrument of TInstrumentMachine.
    auto instrument = [](TSimulatedPlatform& s) -> TSimDevice& { return s.DeviceTree[1]; };
    // Each row spoils one step; the loop below checks the answer and that both instruments are
    // still removed.
    const TStepCase cases[] = {
        {"nothing goes wrong", [](TSimulatedPlatform&) {}, true},
        {"SetupAPI keeps the package", [](TSimulatedPlatform& s) { s.UninstallOemInfSucceeds = false; }, false},
        {"the package's PNF cannot be deleted",
         [](TSimulatedPlatform& s) {
             s.HasUninstallOemInf = false;
             // The file is removed first so that the undeletable folder can take its place; this
             // logged call is cleared before the run.
             s.RemoveFile(TFolder::Inf, u"oem7.PNF");
             // Only the PNF in the INF folder is stuck; the expected answer is false.
             s.MakeUndeletable(TFolder::Inf, u"oem7.PNF");
         },
         false},
        {"the package's INF cannot be deleted but its PNF can",
         [](TSimulatedPlatform& s) {
             s.HasUninstallOemInf = false;
             s.RemoveFile(TFolder::Inf, u"oem7.inf");
             // Exists still finds the directory under the INF's name, so the driver list keeps
             // offering oem7.inf entries. The expected answer here is still true.
             s.MakeUndeletable(TFolder::Inf, u"oem7.inf");
         },
         true},
        {"no driver list", [&](TSimulatedPlatform& s) { instrument(s).CompatibleDrivers.reset(); }, true},
        {"no driver key", [&](TSimulatedPlatform& s) { instrument(s).DriverKey.reset(); }, false},
        {"an INF copy cannot be deleted",
         [](TSimulatedPlatform& s) {
             // Only the copy in INF/OTHER is stuck; the expected answer stays true.
             s.RemoveFile(TFolder::InfOther, u"oem7.inf");
             s.MakeUndeletable(TFolder::InfOther, u"oem7.inf");
         },
         true},
        {"no service", [](TSimulatedPlatform& s) { s.Services.clear(); }, true},
        {"the service binary cannot be deleted",
         [](TSimulatedPlatform& s) {
             // The service binary is stuck, yet the expected answer stays true.
             s.RemoveFile(TFolder::Drivers, u"qv7usb.sys");
             s.MakeUndeletable(TFolder::Drivers, u"qv7usb.sys");
         },
         true},
        {"the driver file cannot be deleted",
         [](TSimulatedPlatform& s) {
             // The extra driver file named in the key is stuck; this case expects false.
             s.RemoveFile(TFolder::Drivers, u"qv7ntmp.sys");
             s.MakeUndeletable(TFolder::Drivers, u"qv7ntmp.sys");
         },
         false},
        {"the driver file is gone already",
         [](TSimulatedPlatform& s) { s.RemoveFile(TFolder::Drivers, u"qv7ntmp.sys"); }, true},
        {"the driver file's name leaves the folder",
         [&](TSimulatedPlatform& s) { instrument(s).DriverKey->at(1).second = RegSz(u"..\\config\\SYSTEM"); }, false},
        {"the driver key stays", [&](TSimulatedPlatform& s) { instrument(s).DriverKeyDeleteFails = true; }, false},
        {"without DiUninstallDevice the class installer removes",
         [](TSimulatedPlatform& s) { s.HasDiUninstallDevice = false; }, true},
    };
    // A new machine per case, since each spoil changes files and devices.
    for (const auto& c : cases) {
        TInstrumentMachine fresh;
        c.spoil(fresh.sys);
        // Drops what the spoil logged, such as its own RemoveFile calls.
        fresh.sys.Calls.clear();
        EXPECT_EQ(fresh.Uninstall(), c.answer) << c.name;
        // Every failure still leaves both instruments removed and the PCI device alone.
        EXPECT_TRUE(fresh.sys.DeviceTree[1].Removed) << c.name;
        EXPECT_TRUE(fresh.sys.DeviceTree[2].Removed) << c.name;
        EXPECT_FALSE(fresh.sys.DeviceTree[0].Removed) << c.name;
    }
}

TEST_F(UninstallFixture, AFailedRemovalSpoilsTheAnswerButNotTheNextDevice)
{
    // Removal of the attached instrument fails through RemoveFails.
    sys.DeviceTree[1].RemoveFails = true;
    // Forces the class-installer path, so the failed removal shows through
    // RemoveWithClassInstaller.
    sys.HasDiUninstallDevice = false;
    EXPECT_FALSE(Uninstall());
    EXPECT_FALSE(sys.DeviceTree[1].Removed);
    EXPECT_TRUE(sys.DeviceTree[2].Removed);
    // The absent instrument is still handled after the failure.
    EXPECT_EQ(sys.Calls.back(), "RemoveWithClassInstaller #2");
}

TEST_F(UninstallFixture, NothingMatchingIsSuccessWithNothingDone)
{
    EXPECT_TRUE(TInstaller(sys).UninstallDriver("VID_FFFF&PID_FFFF"));
    // Only the enumeration is logged when no device matches.
    EXPECT_EQ(sys.Calls, TCalls{"Devices all"});
}

TEST_F(UninstallFixture, RefusesTheEmptyFragmentAndWhatCannotBeRead)
{
    TInstaller installer(sys);
    // The empty fragment would match every device, so removal refuses it before enumerating
    // anything.
    EXPECT_FALSE(installer.UninstallDriver(""));
    EXPECT_FALSE(installer.UninstallDriver(nullptr));
    EXPECT_TRUE(sys.Calls.empty());
    for (const auto& d : sys.DeviceTree)
        EXPECT_FALSE(d.Removed);

    sys.DeviceSetFails = true;
    // A failed enumeration must answer false, unlike the success when nothing matches.
    EXPECT_FALSE(installer.UninstallDriver(Fragment));
}

// Values are taken by their exact names, ignoring case as the registry does:
// the default value and names that are only parts of the two do not count.
TEST_F(UninstallFixture, TakesRegistryValuesByTheirExactNames)
{
    // Files the decoy values name; they must survive.
    sys.PutFile(TFolder::Inf, u"oem1.inf");
    sys.PutFile(TFolder::Inf, u"oem2.inf");
    sys.PutFile(TFolder::Drivers, u"ntmp.sys");
    // The default value, Inf and NTMP are not the names InfPath and NTMPDriver, while INFPATH and
    // ntmpdriver are those names in other letters; TSimKey compares ignoring case.
    sys.DeviceTree[1].DriverKey = {{u"", RegSz(u"oem1.inf")},
                                   {u"Inf", RegSz(u"oem2.inf")},
                                   {u"NTMP", RegSz(u"ntmp.sys")},
                                   {u"INFPATH", RegSz(u"oem7.inf")},
                                   {u"ntmpdriver", RegSz(u"qv7ntmp.sys")}};
    // Device 2 gets a driver key with no values at all.
    sys.DeviceTree[2].DriverKey.emplace();  // an empty key

    EXPECT_TRUE(Uninstall());
    ExpectOnlyTheInstrumentsFilesGone();
    EXPECT_TRUE(sys.Exists(TFolder::Inf, u"oem1.inf"));
    EXPECT_TRUE(sys.Exists(TFolder::Inf, u"oem2.inf"));
    EXPECT_TRUE(sys.Exists(TFolder::Drivers, u"ntmp.sys"));
}

TEST_F(UninstallFixture, TerminatesRegistryData)
{
    TBytes inf = Unterminated(u"oem7.inf");
    // Eight UTF-16 units with no terminator give 16 bytes; one more makes 17, which the installer
    // must still read as oem7.inf.
    inf.push_back(0x20);  // an odd byte count
    TBytes driver = RegSz(u"qv7ntmp.sys");
    const TBytes tail = Unterminated(u"\\..\\..\\pci.sys");
    // Text after the terminator would lead to pci.sys; reading has to stop at the first terminator
    // so pci.sys stays.
    driver.insert(driver.end(), tail.begin(), tail.end());
    sys.DeviceTree[1].DriverKey = {{u"InfPath", inf}, {u"NTMPDriver", driver}};

    EXPECT_TRUE(Uninstall());
    ExpectOnlyTheInstrumentsFilesGone();
}

struct TSharedServiceCase {
    const char* name;
    // Applied to a copy of a device that stays, with its service set to WinUSB before the change.
    std::function<void(TSimDevice&)> other;  // a device of another kind on the instrument's service
    bool binaryStays;
};

// A class driver such as WinUSB serves devices of every maker: its binary goes
// only when no device that stays on the machine names its service.
TEST(Uninstall, KeepsTheBinaryOfAServiceThatOtherDevicesUse)
{
    // The binary stays while a remaining device names WinUSB in any case of letters, whether
    // attached or not and even with unreadable ids; it goes when that device is on another service
    // or on none.
    const TSharedServiceCase cases[] = {
        {"a device of another kind", [](TSimDevice&) {}, true},
        {"the name in other letters", [](TSimDevice& d) { d.Service = RegSz(u"WINUSB"); }, true},
        {"a device not attached", [](TSimDevice& d) { d.Present = false; }, true},
        {"a device whose ids cannot be read", [](TSimDevice& d) { d.HardwareIds.reset(); }, true},
        {"a device on another service", [](TSimDevice& d) { d.Service = RegSz(u"usbser"); }, false},
        {"a device without a service", [](TSimDevice& d) { d.Service.reset(); }, false},
    };
    for (const auto& c : cases) {
        TInstrumentMachine m;
        // A shared class driver with its binary in the drivers folder.
        m.sys.Services[u"WinUSB"] = u"\\SystemRoot\\System32\\drivers\\winusb.sys";
        m.sys.PutFile(TFolder::Drivers, u"winusb.sys");
        // Both instruments use the shared service instead of qv7usb.
        for (const std::size_t i : {1, 2})
            m.sys.DeviceTree[i].Service = RegSz(u"WinUSB");
        // Its ids do not contain the fragment, so removal leaves it.
        TSimDevice other = DeviceWithIds({u"USB\\VID_04D8&PID_0053"});
        other.Service = RegSz(u"WinUSB");
        c.other(other);
        // The extra device becomes index 3.
        m.sys.DeviceTree.push_back(other);

        EXPECT_TRUE(m.Uninstall()) << c.name;
        EXPECT_EQ(m.sys.Exists(TFolder::Drivers, u"winusb.sys"), c.binaryStays) << c.name;
        EXPECT_TRUE(m.sys.DeviceTree[1].Removed) << c.name;
        EXPECT_TRUE(m.sys.DeviceTree[2].Removed) << c.name;
        EXPECT_FALSE(m.sys.DeviceTree[3].Removed) << c.name;
        // The instrument's own file from its driver key goes in every case.
        EXPECT_FALSE(m.sys.Exists(TFolder::Drivers, u"qv7ntmp.sys")) << c.name;
    }
}

// Only the INF copies Windows made of a package are deleted: the INF of a
// driver that came with Windows stays, and so does anything a name with a
// path would reach.
TEST(Uninstall, DeletesOnlyOemInfCopies)
{
    // Names that are no package copy in the INF folder: a Windows INF, paths leading out or back
    // in, a name without a number after oem, and a name with another extension.
    for (const std::u16string_view infPath :
         {u"usb.inf", u"..\\System32\\drivers\\oem5.inf", u"oem7.inf\\..\\usb.inf", u"oem.inf", u"oem7.inf.bak"}) {
        TInstrumentMachine m;
        // A file that the relative path in the second name would reach.
        m.sys.PutFile(TFolder::Drivers, u"oem5.inf");
        m.sys.DeviceTree[1].DriverKey = {{u"InfPath", RegSz(infPath)}};
        // With no driver list, the driver key is the only source of an INF name.
        m.sys.DeviceTree[1].CompatibleDrivers.reset();
        // Drops the absent instrument, whose key still names oem7.inf and would cause deletions of
        // its own.
        m.sys.DeviceTree.pop_back();
        EXPECT_TRUE(m.Uninstall()) << sim::Utf8(infPath);
        for (const auto& call : m.sys.Calls)
            EXPECT_FALSE(call.starts_with("DeleteFile INF")) << sim::Utf8(infPath) << ": " << call;
        EXPECT_TRUE(m.sys.Exists(TFolder::Inf, u"usb.inf"));
        EXPECT_TRUE(m.sys.Exists(TFolder::Drivers, u"oem5.inf"));
    }
}

// ---- The relay of a 32-bit process on 64-bit Windows ----

struct TRelayed {
    std::u16string_view entry;
    TText argument;
};

// Takes the relay's command line apart as rundll32 does: the library in
// quotes, a comma, the entry, one blank, and the rest as the argument.
std::optional<TRelayed> ParseRundll(const TText& line)
{
    // The command line the relay must build, up to the comma before the entry name.
    const std::u16string_view start = u"rundll32 \"C:\\Program Files (x86)\\Molvaner\\Wendrik64.dll\",";
    if (!line.starts_with(start))
        return std::nullopt;
    const std::u16string_view rest = std::u16string_view(line).substr(start.size());
    // Accepts either entry name only when exactly one blank follows it; everything after the blank
    // is the argument.
    for (const auto entry : {InstallEntry, UninstallEntry})
        if (rest.starts_with(entry) && rest.size() > entry.size() && rest[entry.size()] == u' ')
            return TRelayed{entry, TText(rest.substr(entry.size() + 1))};
    return std::nullopt;
}

// The 64-bit process: rundll32 calls the entry in Wendrik64.dll on the same
// machine, and the entry's answer leaves as the exit code.
void RunAs64BitChild(TSimulatedPlatform& sys)
{
    // The child works on the same simulated machine, so its calls land in the same Calls after the
    // RunProcess line.
    sys.Child = [&sys](const TText& line) -> std::optional<std::uint32_t> {
        const auto call = ParseRundll(line);
        if (!call)
            return 0;  // what rundll32 ends with when it finds no such entry
        // Clears Wow64 while the child runs so its installer does the work instead of relaying
        // again, then restores it for the parent.
        sys.Wow64 = false;
        TInstaller child(sys);
        const std::string argument = sim::Utf8(call->argument);
        // The argument is passed back as UTF-8, as the child would receive it from the command
        // line.
        const bool done = call->entry == InstallEntry ? child.InstallDriver(argument.c_str())
                                                      : child.UninstallDriver(argument.c_str());
        sys.Wow64 = true;
        // Turns the child's outcome into the exit code the parent reads.
        return RelayExitCode(done);
    };
}

TEST(Relay, A32BitProcessHasThe64BitChildDoTheWork)
{
    TSimulatedPlatform sys;
    sys.Wow64 = true;
    RunAs64BitChild(sys);

    // The parent only starts rundll32; the NewDev and class installer calls come from the child.
    EXPECT_TRUE(TInstaller(sys).InstallDriver("C:\\Tr\xc3\xa4iber\\qv7.inf"));
    EXPECT_EQ(sys.Calls,
              (TCalls{"RunProcess rundll32 \"C:\\Program Files (x86)\\Molvaner\\Wendrik64.dll\","
                      "QN_InstallDriverRD C:\\Tr\xc3\xa4iber\\qv7.inf",
                      "DiInstallDriver C:\\Tr\xc3\xa4iber\\qv7.inf", "InstallClass C:\\Tr\xc3\xa4iber\\qv7.inf"}));

    sys.Calls.clear();
    // One matching attached device for the relayed removal.
    sys.DeviceTree.push_back(DeviceWithIds({u"USB\\VID_1A2B&PID_0001"}));
    EXPECT_TRUE(TInstaller(sys).UninstallDriver(Fragment));
    ASSERT_FALSE(sys.Calls.empty());
    EXPECT_EQ(sys.Calls[0], "RunProcess rundll32 \"C:\\Program Files (x86)\\Molvaner\\Wendrik64.dll\","
                            "QN_UninstallDriverRD VID_1A2B&PID_0001");
    // The child's removal changed the shared device tree.
    EXPECT_TRUE(sys.DeviceTree[0].Removed);
}

TEST(Relay, DetectionNeedsNoRelay)
{
    TSimulatedPlatform sys;
    sys.Wow64 = true;
    sys.DeviceTree.push_back(DeviceWithIds({u"USB\\VID_1A2B&PID_0001"}));
    // Detection runs in the 32-bit process itself, without any relay.
    EXPECT_TRUE(TInstaller(sys).DetectInstrument(Fragment));
    EXPECT_EQ(sys.Calls, TCalls{"Devices present"});
}

struct TFailedRelayCase {
    const char* name;
    std::function<void(TSimulatedPlatform&)> arrange;
    // Whether Calls must begin with a RunProcess line.
    bool processStarted;
};

// The answer is the child's outcome, not merely that a process ran.
TEST(Relay, AFailedRelayAnswersFailure)
{
    const TFailedRelayCase cases[] = {
        {"the work fails in the child",
         [](TSimulatedPlatform& s) {
             RunAs64BitChild(s);
             // The child runs, but its NewDev install fails and the exit code must say so.
             s.DiInstallDriverWSucceeds = false;
         },
         true},
        {"rundll32 fails on its own", [](TSimulatedPlatform& s) { s.Child = [](const TText&) { return 0u; }; }, true},
        {"the child cannot be started", [](TSimulatedPlatform&) {}, true},
        {"no folder for the library",
         [](TSimulatedPlatform& s) {
             RunAs64BitChild(s);
             // Without the library folder no command line can be built, so no process is started.
             s.LibraryFolder.reset();
         },
         false},
    };
    for (const auto& c : cases) {
        TSimulatedPlatform sys;
        sys.Wow64 = true;
        c.arrange(sys);
        EXPECT_FALSE(TInstaller(sys).InstallDriver("C:\\Treiber\\qv7.inf")) << c.name;
        // Checks only whether the first call was an attempt to start the relay.
        EXPECT_EQ(!sys.Calls.empty() && sys.Calls[0].starts_with("RunProcess"), c.processStarted) << c.name;
    }

    TSimulatedPlatform sys;
    sys.Wow64 = true;
    RunAs64BitChild(sys);
    // The empty fragment is refused in the parent, so even RunProcess is never called.
    EXPECT_FALSE(TInstaller(sys).UninstallDriver("")) << "the empty fragment is refused before the relay";
    EXPECT_TRUE(sys.Calls.empty());
}

}  // namespace
}  // namespace wendrik
