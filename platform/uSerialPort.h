// A serial port for a receipt printer: opened through the printer device-node gate, set up
// raw with termios from the printer's baud, parity, data and stop settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

struct TSerialLineSettings {
    int32_t BaudRate = 9600;
    // 'n' none, 'e' even, 'o' odd, 'm' mark or 's' space; anything else is refused.
    char Parity = 'n';
    // 5 to 8.
    int32_t DataBits = 8;
    // 1 or 2.
    int32_t StopBits = 1;
};

class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort();
    TSerialPort(const TSerialPort &) = delete;
    TSerialPort &operator=(const TSerialPort &) = delete;

    // Read and write, kept exclusive while open. ARoot as for OpenPrinterDeviceNode; false
    // with ARefused (not a device node) or with AErrorCode.
    bool Open(const std::string &ADevicePath, const std::string &ARoot, bool &ARefused,
              int &AErrorCode);
    // Reads the current line state, applies the settings (raw, no flow control, receiver on,
    // modem lines ignored) and writes it back; false with AErrorCode (EINVAL for a value the
    // line cannot take).
    bool Configure(const TSerialLineSettings &ASettings, int &AErrorCode);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }
    // Written with WriteDeviceChunk, as every printer device node is.
    int Handle() const { return FHandle; }

private:
    int FHandle = -1;
};

// The termios speed constant of a baud rate, or 0 when termios has none.
speed_t SerialSpeedForBaudRate(int32_t ABaudRate);
// Puts the line settings into ATermios (raw, receiver on, modem lines and flow control off).
// 0, or EINVAL with ATermios unchanged for a value the line cannot take.
int ApplySerialLineSettings(termios &ATermios, const TSerialLineSettings &ASettings);
