'''A python3-dbusmock template standing in for udisks2 with one optical drive whose
disc the desktop has mounted.

Parameters (JSON): "node" the drive's device node as the program names it, "kernel"
the block device's kernel name (sr0), "mounted" a file that exists while the disc is
mounted (the test's drive refuses exclusive opens while it does), "busy" true when
unmounting fails as with files open on the disc.
'''

import dbus

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'


def load(mock, parameters):
    block = '/org/freedesktop/UDisks2/block_devices/' + parameters.get('kernel', 'sr0')
    node = parameters['node']
    mock.AddMethods(MAIN_IFACE, [
        ('ResolveDevice', 'a{sv}a{sv}', 'ao',
         f'ret = [dbus.ObjectPath({block!r})] if args[0].get("path") == {node!r} else []'),
    ])
    if parameters.get('busy'):
        unmount = ('raise dbus.exceptions.DBusException("target is busy", '
                   'name="org.freedesktop.UDisks2.Error.DeviceBusy")')
    else:
        unmount = (f'import os; os.remove({parameters["mounted"]!r}); '
                   f'self.Set({FILESYSTEM!r}, "MountPoints", dbus.Array([], signature="ay")); '
                   'self.calls_unmount = getattr(self, "calls_unmount", 0) + 1')
    mock.AddObject(block, FILESYSTEM,
                   {'MountPoints': dbus.Array([dbus.ByteArray(b'/media/user/PHOTOS\0')], signature='ay')},
                   [('Unmount', 'a{sv}', '', unmount)])
