/*
 * Loads libqv7.so at run time, as a program does, and drives it against a
 * qv7-emulator process: identify, read serial number and calibration date,
 * use the I2C bus, record a block of a constant input and read it back in
 * volts, stream it with the data-ready event and callback, look exports up
 * by name while it streams fast (as a client that binds lazily does), stop the
 * emulator while it streams and see the instrument go away without anything
 * hanging.
 *
 * usage: qv7_c_client_test <libqv7.so> <qv7-emulator>
 */
#define _POSIX_C_SOURCE 200809L

#include "qv7.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef TQv7Result (*InitInstrumentFn)(uint16_t);
typedef int32_t (*ExitInstrumentFn)(void);
typedef TQv7Result (*GetU32Fn)(uint32_t*);
typedef TQv7Result (*GetU16Fn)(uint16_t*);
typedef int32_t (*GetI32Fn)(void);
typedef TQv7Result (*SetSensitivityFn)(uint8_t, double*);
typedef TQv7Result (*VoidFn)(void);
typedef uint16_t (*ReadyFn)(void);
typedef TQv7Result (*GetDataVoltChFn)(uint16_t, double*);

static int failures = 0;

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                                   \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

static void* Bind(void* library, const char* name)
{
    void* f = dlsym(library, name);
    if (!f) {
        fprintf(stderr, "missing export %s\n", name);
        exit(1);
    }
    return f;
}

/* Waits up to timeoutMs for the emulator's "READY" line. */
static int WaitReady(int fd, int timeoutMs)
{
    char line[512];
    size_t used = 0;
    while (used < sizeof line - 1) {
        struct pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return 0;
        const ssize_t n = read(fd, line + used, sizeof line - 1 - used);
        if (n <= 0)
            return 0;
        used += (size_t)n;
        line[used] = '\0';
        if (strchr(line, '\n'))
            return strncmp(line, "READY ", 6) == 0;
    }
    return 0;
}

/* The I2C bus: a write, a random read back, the speed, a blocked address. */
typedef TQv7Result (*I2CWriteFn)(uint32_t, const uint8_t*, uint32_t);
typedef TQv7Result (*I2CReadFn)(uint32_t, uint8_t*, uint32_t);

static void CheckI2C(void* library)
{
    I2CWriteFn i2cWrite, i2cWriteNoStop;
    I2CReadFn i2cRead;
    GetU32Fn i2cSetSpeed;
    *(void**)&i2cWrite = Bind(library, "I2CWrite");
    *(void**)&i2cWriteNoStop = Bind(library, "I2CWriteNoStop");
    *(void**)&i2cRead = Bind(library, "I2CRead");
    *(void**)&i2cSetSpeed = Bind(library, "I2CSetSpeed");

    const uint8_t write[4] = {0x30, 0x11, 0x22, 0x33};
    const uint8_t address[1] = {0x30};
    uint8_t got[3] = {0, 0, 0};
    CHECK(i2cWrite(0x50, write, 4) == resOk);
    CHECK(i2cWriteNoStop(0x50, address, 1) == resOk);
    CHECK(i2cRead(0x50, got, 3) == resOk);
    CHECK(got[0] == 0x11 && got[1] == 0x22 && got[2] == 0x33);
    CHECK(i2cWrite(0x51, write, 4) == resI2CAccessDenied);
    CHECK(i2cRead(0x50, NULL, 3) == resI2CInvalidLength);
    uint32_t speed = 1000000;
    CHECK(i2cSetSpeed(&speed) == resOk && speed == 400000u);
}

static int callbacks = 0;
static void OnDataReady(void)
{
    ++callbacks;
}

/* Streams channel 1 with the event and the callback; leaves it streaming. */
static void StartStreaming(void* library, GetDataVoltChFn getDataVoltCh)
{
    TQv7Result (*setTransferMode)(uint8_t);
    GetU32Fn getTransferMode;
    TQv7Result (*setDataReadyEvent)(uint32_t);
    TQv7Result (*setDataReadyCallback)(TDataReadyCallback);
    TQv7Result (*doMeasure)(int32_t);
    GetI32Fn getRecordLength;
    *(void**)&setTransferMode = Bind(library, "SetTransferMode");
    *(void**)&getTransferMode = Bind(library, "GetTransferMode");
    *(void**)&setDataReadyEvent = Bind(library, "SetDataReadyEvent");
    *(void**)&setDataReadyCallback = Bind(library, "SetDataReadyCallback");
    *(void**)&doMeasure = Bind(library, "DoMeasure");
    *(void**)&getRecordLength = Bind(library, "GetRecordLength");

    const int event = eventfd(0, EFD_CLOEXEC);
    CHECK(event >= 0);
    CHECK(setTransferMode(1) == resOk);
    CHECK(setTransferMode(2) == resInvalidValue);
    uint32_t mode = 0;
    CHECK(getTransferMode(&mode) == resOk && mode == 1);
    CHECK(setDataReadyEvent((uint32_t)event) == resOk);
    CHECK(setDataReadyEvent((uint32_t)STDERR_FILENO) == resInvalidValue);
    CHECK(setDataReadyCallback(OnDataReady) == resOk);
    CHECK(doMeasure(-1) == resOk);
    /* The event comes from the library's thread; the callback runs when this
     * thread calls in. */
    for (int i = 0; i < 3; ++i) {
        struct pollfd p = {event, POLLIN, 0};
        CHECK(poll(&p, 1, 5000) == 1);
        uint64_t records = 0;
        CHECK(read(event, &records, sizeof records) == (ssize_t)sizeof records && records >= 1);
        CHECK(getTransferMode(&mode) == resOk);
    }
    CHECK(callbacks >= 3);
    const int32_t length = getRecordLength();
    CHECK(length > 0 && length <= 131072);
    static double volts[131072];
    CHECK(getDataVoltCh(1, volts) == resOk);
    CHECK(volts[0] > 1.499 && volts[0] < 1.501);
    CHECK(volts[length - 1] > 1.499 && volts[length - 1] < 1.501);
    close(event); /* the library signals its own copy */
}

static void OnLookupHung(int signal)
{
    (void)signal;
    static const char message[] = "a look-up by name while streaming did not return\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

/* Streams small records at the highest streaming rate while this thread looks
 * an export up by name before every call, as a client that binds lazily does:
 * neither the look-up nor the call may wait on the streaming thread. */
static void LookUpWhileStreaming(void* library)
{
    TQv7Result (*doMeasure)(int32_t);
    TQv7Result (*setSampleFrequency)(uint32_t*);
    TQv7Result (*setRecordLength)(uint32_t);
    *(void**)&doMeasure = Bind(library, "DoMeasure");
    *(void**)&setSampleFrequency = Bind(library, "SetSampleFrequency");
    *(void**)&setRecordLength = Bind(library, "SetRecordLength");

    CHECK(doMeasure(0) == resOk);
    uint32_t frequency = 10000;
    CHECK(setSampleFrequency(&frequency) == resOk && frequency == 10000u);
    CHECK(setRecordLength(8) == resOk);
    const int callbacksBefore = callbacks;
    CHECK(doMeasure(-1) == resOk);

    struct sigaction hung;
    memset(&hung, 0, sizeof hung);
    hung.sa_handler = OnLookupHung;
    struct sigaction previous;
    sigaction(SIGALRM, &hung, &previous);
    const unsigned int left = alarm(10);
    const struct timespec pause = {0, 5000000};
    for (int i = 0; i < 400; ++i) {
        GetU32Fn getTransferMode;
        *(void**)&getTransferMode = dlsym(library, "GetTransferMode");
        CHECK(getTransferMode != NULL);
        if (!getTransferMode)
            break;
        uint32_t mode = 0;
        CHECK(getTransferMode(&mode) == resOk && mode == 1);
        nanosleep(&pause, NULL);
    }
    alarm(0);
    sigaction(SIGALRM, &previous, NULL);
    alarm(left);
    /* The records went on arriving while it looked up. */
    CHECK(callbacks > callbacksBefore);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <libqv7.so> <qv7-emulator>\n", argv[0]);
        return 2;
    }
    /* Whatever goes wrong, the test must end: a hang is a failure. */
    alarm(45);

    char folder[] = "/tmp/qv7-c-client-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    char socketPath[128];
    snprintf(socketPath, sizeof socketPath, "%s/qv7.sock", folder);

    int out[2];
    if (pipe(out) != 0) {
        perror("pipe");
        return 1;
    }
    const pid_t emulator = fork();
    if (emulator < 0) {
        perror("fork");
        return 1;
    }
    if (emulator == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(argv[2], argv[2], "--socket", socketPath, "--serial", "4711", "--model", "differential", "--cal-date",
              "2011-03-24", "--dc", "1=1.5", "--ext-trigger-ms", "5", (char*)NULL);
        _exit(127);
    }
    close(out[1]);
    if (!WaitReady(out[0], 20000)) {
        fprintf(stderr, "the emulator did not come up\n");
        kill(emulator, SIGKILL);
        waitpid(emulator, NULL, 0);
        return 1;
    }

    setenv("QV7_DEVICES", socketPath, 1);
    unsetenv("QV7_FIRMWARE_DIR"); /* the firmware lies beside the library */
    setenv("QV7_TRANSFER_TIMEOUT_MS", "2000", 1);

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        kill(emulator, SIGKILL);
        waitpid(emulator, NULL, 0);
        return 1;
    }
    InitInstrumentFn initInstrument;
    ExitInstrumentFn exitInstrument;
    GetU32Fn getSerialNumber, getCalibrationDate;
    GetU16Fn getNrChannels;
    GetI32Fn getMaxSampleFrequency;
    *(void**)&initInstrument = Bind(library, "InitInstrument");
    *(void**)&exitInstrument = Bind(library, "ExitInstrument");
    *(void**)&getSerialNumber = Bind(library, "GetSerialNumber");
    *(void**)&getCalibrationDate = Bind(library, "GetCalibrationDate");
    *(void**)&getNrChannels = Bind(library, "GetNrChannels");
    *(void**)&getMaxSampleFrequency = Bind(library, "GetMaxSampleFrequency");

    CHECK(initInstrument(0) == resOk);
    uint32_t serial = 0, date = 0;
    uint16_t channels = 0;
    CHECK(getSerialNumber(&serial) == resOk);
    CHECK(serial == 4711u);
    CHECK(getCalibrationDate(&date) == resOk);
    CHECK(date == (24u << 24) + (3u << 16) + 2011u);
    CHECK(getNrChannels(&channels) == resOk && channels == 4);
    CHECK(getMaxSampleFrequency() == 50000000);
    CHECK(initInstrument(0) == resOk); /* a second call changes nothing */
    CheckI2C(library);

    /* One block of channel 1, triggered by the external input's pulses. */
    SetSensitivityFn setSensitivity;
    VoidFn adcStart;
    ReadyFn adcReady;
    GetDataVoltChFn getDataVoltCh;
    TQv7Result (*setTriggerSource)(uint8_t);
    *(void**)&setSensitivity = Bind(library, "SetSensitivity");
    *(void**)&adcStart = Bind(library, "ADC_Start");
    *(void**)&adcReady = Bind(library, "ADC_Ready");
    *(void**)&getDataVoltCh = Bind(library, "ADC_GetDataVoltCh");
    *(void**)&setTriggerSource = Bind(library, "SetTriggerSource");
    double range = 2.0;
    CHECK(setSensitivity(1, &range) == resOk && range == 2.0);
    CHECK(setTriggerSource(4) == resOk);
    CHECK(adcStart() == resOk);
    int polls = 0;
    const struct timespec millisecond = {0, 1000000};
    while (adcReady() != 1 && polls++ < 2000)
        nanosleep(&millisecond, NULL);
    CHECK(adcReady() == 1);
    static double volts[512];
    CHECK(getDataVoltCh(1, volts) == resOk);
    CHECK(volts[511] > 1.499 && volts[511] < 1.501);

    StartStreaming(library, getDataVoltCh);
    LookUpWhileStreaming(library);

    /* Stop the emulator while it streams: the library sees the device's removal. */
    kill(emulator, SIGTERM);
    int status = 0;
    CHECK(waitpid(emulator, &status, 0) == emulator);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    serial = 12345u;
    CHECK(getSerialNumber(&serial) == resNoInstrument);
    CHECK(serial == 12345u);
    CHECK(getCalibrationDate(&date) == resNoInstrument);
    CHECK(getMaxSampleFrequency() == 0);
    CHECK(exitInstrument() == 0);
    CHECK(initInstrument(0) == resNoInstrument); /* nothing to find any more */
    CHECK(exitInstrument() == 0);

    dlclose(library);
    close(out[0]);
    unlink(socketPath);
    rmdir(folder);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
