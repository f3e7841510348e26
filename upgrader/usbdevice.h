#ifndef USBDEVICE_H
#define USBDEVICE_H

#include <string>

// A USB device as the "lsusb" tool lists it. Empty bus or device: none known.
struct UsbDevice
{
    std::string bus;    // as lsusb prints it, e.g. "001"; names /dev/bus/usb/<bus>
    std::string device; // as lsusb prints it
    int vid = 0;
    int pid = 0;
};

#endif // USBDEVICE_H
