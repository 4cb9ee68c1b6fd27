// How a finished job reaches its printer: raw TCP for network printers; for everything else
// the USB printer nodes in a fixed order, then the serial port. Device paths that come from
// settings are opened only when they name a printer device node.
#include "uEscPosPrinterInternal.h"

#include "uSerialPort.h"
#include "uTcpClient.h"
#include "uUsbPrinters.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A scope is the thread's own: the sync worker's printer probe neither sees nor feeds the
// failures of a bill being completed on the main thread.
thread_local int GFailureScopeDepth = 0;
// Connection key to the error its failure gave, while a failure scope is alive.
thread_local std::map<std::string, std::string> GRecentFailures;

// The connections being made, by key. A printer node opens for one writer only and many
// network printers take one connection at a time, so a probe on the sync worker waits for a
// job on the main thread to the same printer rather than making it fail.
std::mutex GConnectionsMutex;
// Woken after a key leaves GConnectionsInUse. All waiters share this one variable, so each waiter
// re-checks its own key. It is guarded by GConnectionsMutex, as GConnectionsInUse is.
std::condition_variable GConnectionEnded;
// Keys held by a live TConnectionUse. A key is present at most once, because a second claimant
// waits until the first has erased it.
std::set<std::string> GConnectionsInUse;

// Claims one connection key for the lifetime of the object. Claims on different keys never block
// each other. A thread that already holds a key and claims the same key again waits on itself.
class TConnectionUse {
public:
    explicit TConnectionUse(const std::string &AKey) : FKey(AKey)
    {
        std::unique_lock<std::mutex> Lock(GConnectionsMutex);
        // The predicate form re-checks after spurious wakeups, and after notify_all wakes a waiter
        // whose key is still taken.
        GConnectionEnded.wait(Lock, [this] { return GConnectionsInUse.count(FKey) == 0; });
        GConnectionsInUse.insert(FKey);
    }
    // Erases under the lock but notifies after it is released, so woken waiters do not immediately
    // block on the mutex the destructor still holds.
    ~TConnectionUse()
    {
        {
            std::lock_guard<std::mutex> Lock(GConnectionsMutex);
            GConnectionsInUse.erase(FKey);
        }
        GConnectionEnded.notify_all();
    }
    // Copying is deleted so each claim is released exactly once.
    TConnectionUse(const TConnectionUse &) = delete;
    TConnectionUse &operator=(const TConnectionUse &) = delete;

private:
    std::string FKey;
};

// One attempt on a connection, unless it already failed in the current scope; then its
// error comes back at once without another wait.
template <typename TAttempt>
bool AttemptConnection(const std::string &AKey, std::string &AError, const TAttempt &AAttempt)
{
    // Remembered failures are consulted only inside a TPrinterFailureScope. Outside one, every
    // call makes a fresh attempt.
    if (GFailureScopeDepth > 0) {
        const auto Known = GRecentFailures.find(AKey);
        if (Known != GRecentFailures.end()) {
            AError = Known->second;
            return false;
        }
    }
    // The attempt runs inside an inner block so the key is released as soon as the attempt ends.
    // AAttempt must leave its message in AError on failure, because that text is what gets
    // remembered and returned to later callers.
    bool Written = false;
    {
        const TConnectionUse Use(AKey);
        Written = AAttempt();
    }
    // Only failures are cached. After a success, the next call in the same scope still makes a
    // real attempt.
    if (!Written && GFailureScopeDepth > 0)
        GRecentFailures[AKey] = AError;
    return Written;
}

bool StartsWithIgnoringCase(const std::string &AText, const std::string &APrefix)
{
    // The size check keeps substr from asking for more than the text holds.
    return AText.size() >= APrefix.size() &&
           SameTextIgnoringCase(AText.substr(0, APrefix.size()), APrefix);
}

bool IsDigits(const std::string &AText)
{
    // An empty text is rejected so that "" is never read as a number. Only ASCII digits count, so
    // a sign or space also fails.
    return !AText.empty() &&
           std::all_of(AText.begin(), AText.end(), [](char C) { return C >= '0' && C <= '9'; });
}

bool HasUsbFilter(const TReceiptSettings &ASettings)
{
    // Any one of these set is a filter. Vendor and product IDs of zero or below mean no filter.
    return !TrimText(ASettings.UsbDeviceName).empty() || ASettings.UsbVendorId > 0 ||
           ASettings.UsbProductId > 0;
}

std::string RefusedPathText(const std::string &AContext, const std::string &APath)
{
    return AContext + ": " + APath +
           " is not a printer device node (only /dev/usb/lp* and /dev/tty* devices are used), "
           "so nothing was sent.";
}

std::string WriteErrorText(const TPrinterConnections &APrinters, const std::string &AContext,
                           int AErrorCode)
{
    // A timeout gets a sentence naming the configured device wait. Every other error code gets the
    // system's description.
    if (AErrorCode == ETIMEDOUT)
        return AContext + ": the printer took no data for " +
               std::to_string(APrinters.Timeouts().DeviceWaitMs) + " ms.";
    return SystemErrorText(AContext, AErrorCode);
}

// Closes the descriptor on every way out.
class TDeviceHandleGuard {
public:
    // A negative handle is accepted and simply not closed, so a failed open needs no special case.
    explicit TDeviceHandleGuard(int AHandle) : FHandle(AHandle) {}
    ~TDeviceHandleGuard()
    {
        if (FHandle >= 0)
            close(FHandle);
    }
    TDeviceHandleGuard(const TDeviceHandleGuard &) = delete;
    TDeviceHandleGuard &operator=(const TDeviceHandleGuard &) = delete;

private:
    int FHandle;
};

// The whole job in chunks of at most PRINTER_WRITE_CHUNK bytes, each given the device wait.
bool WriteJobInChunks(const TPrinterConnections &APrinters, int AHandle,
                      const TReceiptBytes &ABytes, const std::string &AContext, std::string &AError)
{
    // Offset advances by the count WriteDeviceChunk reports. After a partial write, the next chunk
    // starts where the device stopped rather than at the next chunk boundary. An empty job skips
    // the loop and succeeds.
    size_t Offset = 0;
    while (Offset < ABytes.size()) {
        const size_t Chunk = std::min(PRINTER_WRITE_CHUNK, ABytes.size() - Offset);
        size_t Written = 0;
        int ErrorCode = 0;
        if (!WriteDeviceChunk(AHandle, ABytes.data() + Offset, Chunk,
                              APrinters.Timeouts().DeviceWaitMs, Written, ErrorCode)) {
            AError = WriteErrorText(APrinters, AContext, ErrorCode);
            return false;
        }
        Offset += Written;
    }
    return true;
}

const char USB_OPEN_CONTEXT[] = "Cannot open USB receipt printer";

// Returns the handle, or -1 with AError filled. Refused separates a path that
// OpenPrinterDeviceNode declined from an open that the system failed with ErrorCode.
int OpenUsbDevice(const TPrinterConnections &APrinters, const std::string &ADevicePath,
                  std::string &AError)
{
    bool Refused = false;
    int ErrorCode = 0;
    const int Handle =
        OpenPrinterDeviceNode(ADevicePath, APrinters.DeviceRoot(), O_WRONLY, Refused, ErrorCode);
    if (Handle >= 0)
        return Handle;
    AError = Refused ? RefusedPathText(USB_OPEN_CONTEXT, ADevicePath)
                     : SystemErrorText(USB_OPEN_CONTEXT, ErrorCode);
    return -1;
}

} // namespace

// The root is normalised once, so every path built from DeviceRoot() uses the same form.
TPrinterConnections::TPrinterConnections(const std::string &ADeviceRoot,
                                         const TPrinterTimeouts &ATimeouts)
    : FDeviceRoot(NormalizedDeviceRoot(ADeviceRoot)), FTimeouts(ATimeouts)
{
}

TPrinterFailureScope::TPrinterFailureScope()
{
    // Scopes nest on one thread. Inner scopes share the failures remembered by the outer one.
    ++GFailureScopeDepth;
}

TPrinterFailureScope::~TPrinterFailureScope()
{
    // Only the end of the outermost scope on this thread forgets the failures.
    if (--GFailureScopeDepth == 0)
        GRecentFailures.clear();
}

bool ParseNetworkPrinterLocation(const std::string &ALocation, std::string &AHost, uint16_t &APort,
                                 std::string &AError)
{
    // Outputs are reset first, so a failed parse leaves the host empty.
    AHost.clear();
    APort = DEFAULT_PRINTER_TCP_PORT;
    AError.clear();
    const std::string Text = TrimText(ALocation);
    if (Text.empty()) {
        AError = "The network host is empty.";
        return false;
    }
    const size_t Colon = Text.rfind(':');
    // The rfind and find results agree only when there is exactly one colon.
    if (Colon != std::string::npos && Colon > 0 && Text.find(':') == Colon) {
        AHost = TrimText(Text.substr(0, Colon));
        const std::string PortText = TrimText(Text.substr(Colon + 1));
        // The five-digit cap keeps stol from overflowing. The range check then rejects 0 and
        // values such as 99999.
        const long Port = IsDigits(PortText) && PortText.size() <= 5 ? std::stol(PortText) : 0;
        if (Port < 1 || Port > 65535) {
            AHost.clear();
            AError = "The network printer port is invalid.";
            return false;
        }
        APort = static_cast<uint16_t>(Port);
    } else {
        // No colon, a leading one, or several as in an IPv6 address: all of it is the host.
        AHost = Text;
    }
    if (AHost.empty()) {
        AError = "The network printer host is empty.";
        return false;
    }
    return true;
}

bool PrinterNetworkLocation(const TReceiptSettings &ASettings, std::string &ALocation,
                            std::string &AError)
{
    // A stored port outside 1 to 65535, such as 0 or 70000, falls back to the default port instead
    // of failing.
    ALocation.clear();
    AError.clear();
    const std::string Host = TrimText(ASettings.NetworkHost);
    int32_t Port = ASettings.NetworkPort;
    if (Port < 1 || Port > 65535)
        Port = DEFAULT_PRINTER_TCP_PORT;
    if (Host.empty()) {
        // For a MAC-type printer only the discovered IP can be dialled, so a missing host is
        // reported with the MAC it belongs to.
        if (NormalizedPrinterType(ASettings.PrinterType) == "MAC")
            AError = "No IP address is stored for MAC " + TrimText(ASettings.NetworkMac) +
                     ". Discover or enter the printer IP first.";
        else
            AError = "The configured printer IP address is empty.";
        return false;
    }
    // The result has the "host:port" form that ParseNetworkPrinterLocation reads back.
    ALocation = Host + ":" + std::to_string(Port);
    return true;
}

bool TryWriteNetworkPrinter(const TPrinterConnections &APrinters, const std::string &ALocation,
                            const TReceiptBytes &ABytes, std::string &AError)
{
    std::string Host;
    uint16_t Port = 0;
    if (!ParseNetworkPrinterLocation(ALocation, Host, Port, AError))
        return false;
    // The location is rebuilt from the parsed parts. A location with surrounding spaces, or one
    // without a port, gets the same "tcp host:port" key as its full form, so both share one
    // connection slot and one remembered failure.
    const std::string Location = Host + ":" + std::to_string(Port);
    return AttemptConnection("tcp " + Location, AError, [&] {
        TTcpClient Client;
        std::string Failure;
        // With an empty job this only connects, which is how a probe checks a network printer.
        // Send runs only after a successful Connect.
        const bool Written =
            Client.Connect(Host, Port, APrinters.Timeouts().ConnectMs, Failure) &&
            (ABytes.empty() ||
             Client.SendAll(ABytes.data(), ABytes.size(), APrinters.Timeouts().SendMs, Failure));
        // Closed on both outcomes before the connection key is released.
        Client.Close();
        if (!Written)
            AError = "Cannot print to " + Location + ": " + Failure;
        return Written;
    });
}

void AddUnique(TStringList &AList, const std::string &S)
{
    // Blank entries are skipped. Duplicates are compared ignoring case, so the first spelling and
    // its position in the list are kept.
    if (TrimText(S).empty())
        return;
    for (const std::string &Item : AList) {
        if (SameTextIgnoringCase(Item, S))
            return;
    }
    AList.push_back(S);
}

void EnumerateUsbPrintDevicePaths(const TPrinterConnections &APrinters, TStringList &APaths)
{
    // Appends to what APaths already holds, and entries already present are not added again.
    for (const TUsbPrinterDevice &Device : ListUsbPrinterDevices(APrinters.DeviceRoot()))
        AddUnique(APaths, Device.DevicePath);
}

void ListUsbPrinterDevicePaths(const TPrinterConnections &APrinters, TStringList *APaths)
{
    // A null list is ignored.
    if (APaths)
        EnumerateUsbPrintDevicePaths(APrinters, *APaths);
}

bool IsDirectDevicePath(const std::string &AText)
{
    const std::string Text = TrimText(AText);
    return (!Text.empty() && Text[0] == '/') || StartsWithIgnoringCase(Text, "\\\\?\\");
}

bool UsbPathMatchesSettings(const std::string &APath, int32_t AVendorId, int32_t AProductId,
                            const TReceiptSettings &ASettings)
{
    // A device name that is itself a path is not used as a filter. BuildUsbPrinterPaths tries it
    // as an explicit path instead.
    const std::string Name = TrimText(ASettings.UsbDeviceName);
    // Otherwise the name must appear, ignoring case, anywhere in the enumerated path. Every filter
    // that is set must match.
    if (!Name.empty() && !IsDirectDevicePath(Name) &&
        UpperText(APath).find(UpperText(Name)) == std::string::npos)
        return false;
    if (ASettings.UsbVendorId > 0 && AVendorId != ASettings.UsbVendorId)
        return false;
    if (ASettings.UsbProductId > 0 && AProductId != ASettings.UsbProductId)
        return false;
    return true;
}

void BuildUsbPrinterPaths(const TPrinterConnections &APrinters, const TReceiptSettings &ASettings,
                          TStringList &APaths)
{
    // Order of attempts: the configured device path, then a port name that is a path but not a
    // serial port, then enumerated printers that pass the filter. AddUnique keeps an explicit path
    // that is also enumerated from being tried twice.
    const std::string DeviceName = TrimText(ASettings.UsbDeviceName);
    if (IsDirectDevicePath(DeviceName) && !IsConsoleDevicePath(DeviceName, APrinters.DeviceRoot()))
        AddUnique(APaths, DeviceName);
    const std::string PortName = TrimText(ASettings.PortName);
    // A port name that SerialDevicePath resolves is left for the serial stage, so it is not opened
    // here as a USB node.
    if (IsDirectDevicePath(PortName) && SerialDevicePath(APrinters, PortName).empty() &&
        !IsConsoleDevicePath(PortName, APrinters.DeviceRoot()))
        AddUnique(APaths, PortName);
    const bool Filtered = HasUsbFilter(ASettings);
    for (const TUsbPrinterDevice &Device : ListUsbPrinterDevices(APrinters.DeviceRoot())) {
        if (!Filtered ||
            UsbPathMatchesSettings(Device.DevicePath, Device.VendorId, Device.ProductId, ASettings))
            AddUnique(APaths, Device.DevicePath);
    }
}

// Opens and closes the node without writing, as a probe. It uses the same key as
// TryWriteDevicePath, so a probe waits for a job that is printing on the same node.
bool TryOpenDevicePath(const TPrinterConnections &APrinters, const std::string &ADevicePath,
                       std::string &AError)
{
    AError.clear();
    return AttemptConnection("device " + ADevicePath, AError, [&] {
        const int Handle = OpenUsbDevice(APrinters, ADevicePath, AError);
        if (Handle < 0)
            return false;
        close(Handle);
        return true;
    });
}

bool TryWriteDevicePath(const TPrinterConnections &APrinters, const std::string &ADevicePath,
                        const TReceiptBytes &ABytes, std::string &AError)
{
    AError.clear();
    // An empty job succeeds without touching the device.
    if (ABytes.empty())
        return true;
    return AttemptConnection("device " + ADevicePath, AError, [&] {
        const int Handle = OpenUsbDevice(APrinters, ADevicePath, AError);
        if (Handle < 0)
            return false;
        // The guard closes the node whether WriteJobInChunks succeeds or fails.
        TDeviceHandleGuard Guard(Handle);
        return WriteJobInChunks(APrinters, Handle, ABytes, "Cannot write ESC/POS data", AError);
    });
}

std::string SerialDevicePath(const TPrinterConnections &APrinters, const std::string &APortName)
{
    // Examples with a device root of "/": "COM1" and "\\.\COM3" become /dev/ttyS0 and /dev/ttyS2.
    // "COM0" and "COMX" give an empty result. A path under the root's dev/tty is returned as
    // given, and anything else gives an empty result.
    const std::string Name = TrimText(APortName);
    std::string PortPart = Name;
    if (StartsWithIgnoringCase(Name, "\\\\.\\"))
        PortPart = Name.substr(4);
    if (StartsWithIgnoringCase(PortPart, "COM")) {
        const std::string NumberText = PortPart.substr(3);
        // The four-digit cap keeps stol in range. Numbering is shifted down by one because COM
        // ports count from 1 and ttyS nodes from 0.
        const long Number =
            IsDigits(NumberText) && NumberText.size() <= 4 ? std::stol(NumberText) : 0;
        if (Number >= 1)
            return APrinters.DeviceRoot() + "dev/ttyS" + std::to_string(Number - 1);
        return {};
    }
    const std::string TtyPrefix = APrinters.DeviceRoot() + "dev/tty";
    // This match is case-sensitive, unlike the COM prefix, and the bare prefix itself does not
    // count as a port.
    if (Name.size() > TtyPrefix.size() && Name.compare(0, TtyPrefix.size(), TtyPrefix) == 0)
        return Name;
    return {};
}

bool TryWriteSerialPrinter(const TPrinterConnections &APrinters, const TReceiptSettings &ASettings,
                           const TReceiptBytes &ABytes, std::string &AError)
{
    AError.clear();
    const std::string OpenContext = "Cannot open serial receipt printer " + ASettings.PortName;
    const std::string DevicePath = SerialDevicePath(APrinters, ASettings.PortName);
    if (DevicePath.empty()) {
        AError = OpenContext + ": it does not name a serial port, so nothing was sent.";
        return false;
    }
    if (IsConsoleDevicePath(DevicePath, APrinters.DeviceRoot())) {
        AError = OpenContext + ": " + DevicePath + " is the system console, so nothing was sent.";
        return false;
    }
    TSerialLineSettings Line;
    Line.BaudRate = ASettings.BaudRate;
    // Only the lowercased first letter of the parity text is passed on, so "Even" becomes 'e'. A
    // blank setting becomes '\0'.
    const std::string Parity = LowerText(TrimText(ASettings.Parity));
    Line.Parity = Parity.empty() ? '\0' : Parity[0];
    Line.DataBits = ASettings.DataBits;
    Line.StopBits = ASettings.StopBits;
    // The key uses the resolved path, so "COM1" and its ttyS0 path share one slot and one
    // remembered failure.
    return AttemptConnection("serial " + DevicePath, AError, [&] {
        TSerialPort Port;
        bool Refused = false;
        int ErrorCode = 0;
        if (!Port.Open(DevicePath, APrinters.DeviceRoot(), Refused, ErrorCode)) {
            AError = Refused ? RefusedPathText(OpenContext, DevicePath)
                             : SystemErrorText(OpenContext, ErrorCode);
            return false;
        }
        // The line is configured only after a successful open. With an empty job nothing is
        // written, so this acts as a probe.
        if (!Port.Configure(Line, ErrorCode)) {
            AError = SystemErrorText("Cannot configure serial receipt printer", ErrorCode);
            return false;
        }
        return WriteJobInChunks(APrinters, Port.Handle(), ABytes,
                                "Cannot write ESC/POS data to serial printer", AError);
    });
}

bool TryWritePrinterSettings(const TPrinterConnections &APrinters,
                             const TReceiptSettings &ASettings, const TReceiptBytes &ABytes,
                             std::string &AEndpoint, std::string &AError)
{
    AEndpoint.clear();
    AError.clear();
    // IP and MAC printers are tried only over the network and never fall back to USB or serial.
    const std::string Type = NormalizedPrinterType(ASettings.PrinterType);
    if (Type == "IP" || Type == "MAC") {
        std::string Location;
        if (!PrinterNetworkLocation(ASettings, Location, AError))
            return false;
        AEndpoint = Location;
        return TryWriteNetworkPrinter(APrinters, Location, ABytes, AError);
    }

    TStringList Paths;
    BuildUsbPrinterPaths(APrinters, ASettings, Paths);
    // Paths are tried in BuildUsbPrinterPaths order and the first success ends the search.
    // AEndpoint names the path being tried, and AError keeps the last path's failure.
    for (const std::string &Path : Paths) {
        AEndpoint = Path;
        std::string PathError;
        // An empty job is a probe, so the node is only opened.
        const bool Written = ABytes.empty()
                                 ? TryOpenDevicePath(APrinters, Path, PathError)
                                 : TryWriteDevicePath(APrinters, Path, ABytes, PathError);
        if (Written) {
            AError.clear();
            return true;
        }
        AError = PathError;
    }

    // A port that is the machine's console is no printer: with nothing else to try, the
    // job is reported as finding no printer rather than sent among the system's messages.
    const std::string SerialPath = SerialDevicePath(APrinters, ASettings.PortName);
    // The serial port is tried only after every USB path has failed, including when no USB path
    // was found at all.
    if (!SerialPath.empty() && !IsConsoleDevicePath(SerialPath, APrinters.DeviceRoot())) {
        AEndpoint = TrimText(ASettings.PortName);
        std::string SerialError;
        if (TryWriteSerialPrinter(APrinters, ASettings, ABytes, SerialError)) {
            AError.clear();
            return true;
        }
        AError = SerialError;
    }

    // The generic message appears only when nothing was tried. A set USB filter changes the
    // wording.
    if (AError.empty())
        AError = HasUsbFilter(ASettings) ? "The selected USB receipt printer is not connected."
                                         : "No USB ESC/POS receipt printer was found.";
    return false;
}

TReceiptSettings ReceiptSettingsForKitchen(const TKitchenPrinter &APrinter,
                                           const TReceiptSettings &AReceiptSettings)
{
    TReceiptSettings Result = AReceiptSettings;
    // With UseReceiptPrinter the receipt settings are returned unchanged.
    if (APrinter.UseReceiptPrinter)
        return Result;
    // Only the printer's identity is replaced. PortName, the serial line settings and the other
    // receipt options stay as in AReceiptSettings.
    Result.PrinterName = APrinter.PrinterName;
    Result.PrinterType = APrinter.PrinterType;
    Result.NetworkMac = APrinter.NetworkMac;
    Result.NetworkHost = APrinter.NetworkHost;
    Result.NetworkPort = APrinter.NetworkPort;
    Result.UsbVendorId = APrinter.UsbVendorId;
    Result.UsbProductId = APrinter.UsbProductId;
    Result.UsbDeviceName = APrinter.UsbDeviceName;

    const std::string Location = TrimText(APrinter.Location);
    const std::string Type = NormalizedPrinterType(Result.PrinterType);
    // Before the network columns existed the location field held the printer's address.
    if (TrimText(Result.NetworkHost).empty() && (Type == "IP" || Type == "MAC")) {
        std::string Host;
        uint16_t Port = 0;
        std::string Ignored;
        // A parse failure is ignored here. The host then stays empty, and PrinterNetworkLocation
        // reports that when printing.
        if (ParseNetworkPrinterLocation(Location, Host, Port, Ignored)) {
            Result.NetworkHost = Host;
            Result.NetworkPort = Port;
        }
    }
    // The location is used as a device path only when no device name is set and it is a direct
    // path.
    if (TrimText(Result.UsbDeviceName).empty() && IsDirectDevicePath(Location))
        Result.UsbDeviceName = Location;
    return Result;
}
