'''NetworkManager for the cable-less set-up's tests.

dbusmock's own NetworkManager template, grown by what the set-up's Wi-Fi side uses: Wi-Fi devices that see access
points with keys, remembered profiles with their secrets, activations that take a moment and can fail, IPv4
configurations, the caller's permissions, faults, a record of what was asked, and the test namespace's veth address
following the network that is active. The parameters are a scene; README.md beside this file is the contract.
'''

import json
import os
import subprocess
import time
import uuid

import dbus
from gi.repository import GLib

import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.mockobject import _format_args
from dbusmock.templates import networkmanager as stock

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

# The stock template's generic controls stay available under their names.
SetProperty = stock.SetProperty
SetGlobalConnectionState = stock.SetGlobalConnectionState
SetConnectivity = stock.SetConnectivity
SetNetworkingEnabled = stock.SetNetworkingEnabled

NM = 'org.freedesktop.NetworkManager'
MANAGER_PATH = stock.MANAGER_OBJ
SETTINGS_PATH = stock.SETTINGS_OBJ
DEVICE_IFACE = stock.DEVICE_IFACE
WIRELESS_IFACE = stock.WIRELESS_DEVICE_IFACE
WIRED_IFACE = NM + '.Device.Wired'
AP_IFACE = stock.ACCESS_POINT_IFACE
PROFILE_IFACE = stock.CSETTINGS_IFACE
ACTIVE_IFACE = stock.ACTIVE_CONNECTION_IFACE
IP4_IFACE = NM + '.IP4Config'

WIFI = '802-11-wireless'
SECURITY = '802-11-wireless-security'

# Device states and reasons, as NetworkManager numbers them.
UNAVAILABLE, DISCONNECTED, PREPARE, CONFIG, IP_CONFIG = 20, 30, 40, 50, 70
ACTIVATED, DEACTIVATING, FAILED = 100, 110, 120
DEVICE_NO_SECRETS, DEVICE_SUPPLICANT_TIMEOUT, DEVICE_SSID_NOT_FOUND = 7, 11, 53
# Active connection states and reasons.
AC_ACTIVATING, AC_ACTIVATED, AC_DEACTIVATING, AC_DEACTIVATED = 1, 2, 3, 4
AC_NONE, AC_USER, AC_DEVICE_DISCONNECTED, AC_TIMEOUT, AC_NO_SECRETS, AC_REMOVED = 1, 2, 3, 6, 9, 11
MODE_ADHOC, MODE_INFRA, MODE_AP = 1, 2, 3
MODES = {'adhoc': MODE_ADHOC, 'infrastructure': MODE_INFRA, 'ap': MODE_AP}

# The names under which NetworkManager's settings carry secrets; none of them is ever repeated.
SECRET_KEYS = {'psk', 'wep-key0', 'wep-key1', 'wep-key2', 'wep-key3', 'password', 'leap-password', 'pin',
               'private-key-password', 'phase2-private-key-password', 'Key', 'Secrets'}
MASK = '(secret)'

# Calls whose arguments the record keeps.
RECORDED = {'AddAndActivateConnection2', 'AddAndActivateConnection', 'ActivateConnection', 'DeactivateConnection',
            'GetSecrets', 'AddConnection', 'AddConnectionUnsaved', 'Delete'}
FAULT_KINDS = {'', 'refuse', 'no-reply', 'vanish', 'stall', 'fail'}

DEFAULT_PERMISSIONS = ['network-control', 'enable-disable-wifi', 'wifi.share.open', 'wifi.share.protected',
                       'settings.modify.own', 'settings.modify.system']

_world = None


def _error(name, text):
    return dbus.exceptions.DBusException(text, name=NM + '.' + name)


def _mask(value, key=None):
    '''A copy of a D-Bus value in which every secret reads MASK, keeping the value's D-Bus types.'''
    if key in SECRET_KEYS:
        return dbus.String(MASK, variant_level=getattr(value, 'variant_level', 0))
    if isinstance(value, dict):
        return dbus.Dictionary({k: _mask(v, k) for k, v in value.items()}, signature=getattr(value, 'signature', None),
                               variant_level=getattr(value, 'variant_level', 0))
    if isinstance(value, list):
        return dbus.Array([_mask(v) for v in value], signature=getattr(value, 'signature', None),
                          variant_level=getattr(value, 'variant_level', 0))
    return value


def _plain(value):
    '''A D-Bus value as plain JSON-able data.'''
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex()
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    if isinstance(value, str):
        return str(value)
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    return repr(value)


def _text(value):
    '''A D-Bus value as the record writes it.'''
    if isinstance(value, (dbus.Boolean, bool)):
        return 'true' if value else 'false'
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex()
    if isinstance(value, list) and getattr(value, 'signature', None) == 'y':
        return bytes(int(b) for b in value).hex()
    if isinstance(value, int):
        return str(int(value))
    if isinstance(value, str):
        return str(value)
    if isinstance(value, list) and all(isinstance(v, str) for v in value):
        return ','.join(str(v) for v in value)
    return json.dumps(_plain(value), sort_keys=True)


def _flatten(record, settings, options):
    for name, values in settings.items():
        for key, value in values.items():
            record[f'{name}.{key}'] = MASK if key in SECRET_KEYS else _text(value)
    for key, value in options.items():
        record[f'option.{key}'] = _text(value)


def _ssid(entry):
    if 'SsidHex' in entry:
        return bytes.fromhex(entry['SsidHex'])
    return str(entry.get('Ssid', entry.get('Id', entry.get('Name', '')))).encode('UTF-8')


def _mode(value, default=MODE_INFRA):
    if value is None:
        return default
    if isinstance(value, str):
        return MODES[value]
    return int(value)


def _frequency(wireless):
    channel = int(wireless.get('channel', 0))
    if not channel:
        return 2412
    if str(wireless.get('band', '')) == 'a':
        return 5000 + 5 * channel
    return 2484 if channel == 14 else 2407 + 5 * channel


def _in_the_systems_network():
    '''Whether this process shares the network namespace of the system's first process.

    Only root may look at that namespace, and only root could change its interfaces; for anybody else the question does
    not arise.
    '''
    try:
        return os.stat('/proc/self/ns/net').st_ino == os.stat('/proc/1/ns/net').st_ino
    except OSError:
        return False


def _later(milliseconds, work):
    def run():
        try:
            work()
        except Exception as e:  # pylint: disable=broad-except
            _world.log(f'timer failed: {e!r}')
        return False
    return GLib.timeout_add(max(0, int(milliseconds)), run)


def _update(obj, interface, changes):
    '''Changes properties and announces them as NetworkManager does.'''
    obj.props[interface].update(changes)
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                   [interface, dbus.Dictionary(changes, signature='sv'), dbus.Array([], signature='s')])


class Call:  # pylint: disable=too-few-public-methods
    '''One incoming call: who made it, and what the record says of it.'''

    def __init__(self, name, message):
        self.name = name
        self.sender = message.get_sender() or ''
        self.interactive = bool(message.get_allow_interactive_authorization())
        self.fault = None
        self.record = {}


def _export(obj, interface, name, in_sig, out_sig, handler, faultable=True, mask=None):
    '''Puts a method on the object, answered by handler(call, *args) -> tuple of results.

    dbusmock's AddMethod would repeat the arguments in the log and in its MethodCalled signal, secrets included, and
    cannot defer an answer; this dispatch masks them and may answer late, or never.
    '''
    def method(self, *args, ok=None, fail=None, message=None):
        _world.dispatch(self, Call(name, message), args, ok, fail, handler, faultable, mask or _mask)

    method.__name__ = name
    method._dbus_is_method = True
    method._dbus_interface = interface
    method._dbus_in_signature = in_sig
    method._dbus_out_signature = out_sig
    method._dbus_async_callbacks = ('ok', 'fail')
    method._dbus_message_keyword = 'message'
    for keyword in ('sender', 'path', 'rel_path', 'destination', 'connection'):
        setattr(method, f'_dbus_{keyword}_keyword', None)
    method._dbus_args = [f'arg{i}' for i in range(len(list(dbus.Signature(in_sig))))]
    method._dbus_get_args_options = {'byte_arrays': True}
    obj.methods.setdefault(interface, {})[name] = (in_sig, out_sig, '', method)


class Device:  # pylint: disable=too-few-public-methods,too-many-instance-attributes
    def __init__(self, name, kind, interface, move_addresses, obj):
        self.name, self.kind, self.interface, self.move_addresses, self.obj = name, kind, interface, move_addresses, obj
        self.path = obj.path
        self.active = None
        self.access_points = []
        self.blocked = set()
        self.autoconnect_timer = None


class AccessPoint:  # pylint: disable=too-few-public-methods
    def __init__(self, obj, device, ssid, mode, key, address, made_for=None):
        self.obj, self.device, self.ssid, self.mode, self.key, self.address = obj, device, ssid, mode, key, address
        self.path = obj.path
        self.made_for = made_for


class Profile:
    def __init__(self, obj, settings, secrets, devices):
        self.obj, self.settings, self.secrets, self.devices = obj, settings, secrets, devices
        self.path = obj.path
        self.volatile = False

    def id(self):
        return str(self.settings['connection'].get('id', ''))

    def ssid(self):
        return bytes(self.settings.get(WIFI, {}).get('ssid', b''))

    def mode(self):
        return _mode(str(self.settings.get(WIFI, {}).get('mode', 'infrastructure')))

    def autoconnect(self):
        return bool(self.settings['connection'].get('autoconnect', True))

    def secret(self):
        '''The key this profile offers a network: the WPA passphrase, the WEP key in use, or the 802.1X password.'''
        security = self.secrets.get(SECURITY, {})
        if 'psk' in security:
            return str(security['psk'])
        index = int(self.settings.get(SECURITY, {}).get('wep-tx-keyidx', 0))
        if f'wep-key{index}' in security:
            return str(security[f'wep-key{index}'])
        if 'password' in self.secrets.get('802-1x', {}):
            return str(self.secrets['802-1x']['password'])
        return None


class Active:  # pylint: disable=too-few-public-methods,too-many-instance-attributes
    def __init__(self, obj, profile, device, specific):
        self.obj, self.profile, self.device, self.specific = obj, profile, device, specific
        self.path = obj.path
        self.alive = True
        self.access_point = None
        self.address = ''
        self.ip4 = None
        self.watch = None
        self.timers = []


class World:  # pylint: disable=too-many-instance-attributes,too-many-public-methods
    def __init__(self, mock, parameters):
        self.mock = mock
        self.manager = dbusmock.get_object(MANAGER_PATH)
        self.settings_obj = dbusmock.get_object(SETTINGS_PATH)
        self.devices = {}
        self.access_points = {}
        self.profiles = {}
        self.actives = {}
        self.faults = {}
        self.requests = []
        self.counter = 0
        self.activation_delay = int(parameters.get('ActivationDelay', 100))
        self.autoconnect_delay = int(parameters.get('AutoconnectDelay', 300))
        self.adhoc_address = str(parameters.get('AdHocAddress', '192.0.2.1/24'))
        self.secrets_need_interactive = bool(parameters.get('SecretsNeedInteractive', True))
        self.permissions = {NM + '.' + name: 'yes' for name in DEFAULT_PERMISSIONS}
        self.wireless_enabled = bool(parameters.get('WirelessEnabled', True))

    def log(self, text):
        self.mock.log(text)

    def next_number(self):
        self.counter += 1
        return self.counter

    # --- Calls ---------------------------------------------------------------------------------------------------

    def dispatch(self, obj, call, args, ok, fail, handler, faultable, mask):  # pylint: disable=too-many-arguments
        masked = [mask(a) for a in args]
        obj.log(call.name + _format_args(masked))
        obj.call_log.append((int(time.time()), call.name, masked))
        try:
            obj.MethodCalled(call.name, masked)
        except Exception as e:  # pylint: disable=broad-except
            obj.log(f'cannot announce {call.name}: {e!r}')  # Only dbusmock's signal is lost; the call goes on.
        if call.name in RECORDED:
            call.record.update({'method': call.name, 'sender': call.sender,
                                'interactive': 'true' if call.interactive else 'false'})
            self.requests.append(call.record)
            self.note(call, obj, args)
        if faultable:
            call.fault = self.take_fault(call.name)
        if call.fault in ('no-reply', 'vanish'):
            call.record['result'] = call.fault
            if call.fault == 'vanish':
                self.vanish_now()
            return
        if call.fault == 'refuse':
            error = ('Settings.PermissionDenied' if obj.path.startswith(SETTINGS_PATH + '/') else 'PermissionDenied')
            self.refuse(call, fail, _error(error, 'Not authorized to perform this operation'))
            return
        try:
            results = handler(call, *args)
        except dbus.exceptions.DBusException as e:
            self.refuse(call, fail, e)
            return
        except Exception as e:  # pylint: disable=broad-except
            self.log(f'{call.name} failed: {e!r}')
            self.refuse(call, fail, _error('Failed', f'{call.name} failed: {e!r}'))
            return
        call.record['result'] = 'ok'
        ok(*results)

    @staticmethod
    def note(call, obj, args):
        '''Writes a recorded call's arguments into its record, before any fault can strike it.'''
        record = call.record
        if call.name in ('AddAndActivateConnection2', 'AddAndActivateConnection'):
            record.update({'device': str(args[1]), 'specific-object': str(args[2])})
            _flatten(record, args[0], args[3] if len(args) > 3 else {})
        elif call.name == 'ActivateConnection':
            record.update({'connection': str(args[0]), 'device': str(args[1]), 'specific-object': str(args[2])})
        elif call.name == 'DeactivateConnection':
            record['active'] = str(args[0])
        elif call.name in ('AddConnection', 'AddConnectionUnsaved'):
            _flatten(record, args[0], {})
        elif call.name == 'GetSecrets':
            record.update({'connection': obj.path, 'setting': str(args[0])})
        elif call.name == 'Delete':
            record['connection'] = obj.path

    @staticmethod
    def refuse(call, fail, error):
        call.record['result'] = error.get_dbus_name()
        fail(error)

    def take_fault(self, name):
        if name not in self.faults:
            return None
        kind, left = self.faults[name]
        if left is not None:
            left -= 1
            if left <= 0:
                del self.faults[name]
            else:
                self.faults[name] = (kind, left)
        return kind

    def set_fault(self, method, kind, count):
        if kind not in FAULT_KINDS:
            raise dbus.exceptions.DBusException(f'no fault "{kind}"', name='org.freedesktop.DBus.Error.InvalidArgs')
        self.faults.pop(method, None)
        if kind:
            self.faults[method] = (kind, int(count) if int(count) > 0 else None)

    def vanish_now(self):
        self.log('leaving the bus')
        os._exit(0)  # pylint: disable=protected-access

    # --- The scene -----------------------------------------------------------------------------------------------

    def add_scene(self, scene):
        self.permissions.update({str(k): str(v) for k, v in scene.get('Permissions', {}).items()})
        for entry in scene.get('Devices', []):
            self.add_device(entry)
        for entry in scene.get('AccessPoints', []):
            self.add_access_point(entry)
        for entry in scene.get('Profiles', []):
            self.add_scene_profile(entry)
        for entry in scene.get('Faults', []):
            self.set_fault(str(entry['Method']), str(entry.get('Kind', '')), int(entry.get('Count', 0)))

    def wifi_devices(self):
        return [d for d in self.devices.values() if d.kind == 'wifi']

    def add_device(self, entry):
        name = str(entry['Name'])
        kind = str(entry.get('Type', 'wifi'))
        if kind not in ('wifi', 'ethernet'):
            raise ValueError(f'device type "{kind}"')
        path = MANAGER_PATH + '/Devices/' + name
        interface = str(entry.get('Interface', name))
        hw_address = str(entry.get('HwAddress', f'02:00:5E:10:00:{len(self.devices) + 1:02X}'))
        if kind == 'wifi':
            state = DISCONNECTED if self.wireless_enabled else UNAVAILABLE
            self.mock.AddObject(path, WIRELESS_IFACE, {
                'HwAddress': dbus.String(hw_address), 'PermHwAddress': dbus.String(hw_address),
                'Mode': dbus.UInt32(MODE_INFRA), 'Bitrate': dbus.UInt32(0), 'WirelessCapabilities': dbus.UInt32(0x7ff),
                'AccessPoints': dbus.Array([], signature='o'), 'ActiveAccessPoint': dbus.ObjectPath('/'),
                'LastScan': dbus.Int64(0)}, [])
        else:
            state = int(entry.get('State', DISCONNECTED))
            self.mock.AddObject(path, WIRED_IFACE, {
                'HwAddress': dbus.String(hw_address), 'PermHwAddress': dbus.String(hw_address),
                'Speed': dbus.UInt32(1000), 'Carrier': dbus.Boolean(state == ACTIVATED)}, [])
        obj = dbusmock.get_object(path)
        obj.AddProperties(DEVICE_IFACE, {
            'Interface': dbus.String(interface), 'IpInterface': dbus.String(interface),
            'DeviceType': dbus.UInt32(2 if kind == 'wifi' else 1), 'State': dbus.UInt32(state),
            'StateReason': dbus.Struct((dbus.UInt32(state), dbus.UInt32(0)), signature='uu'),
            'ActiveConnection': dbus.ObjectPath('/'), 'AvailableConnections': dbus.Array([], signature='o'),
            'Ip4Config': dbus.ObjectPath('/'), 'Ip6Config': dbus.ObjectPath('/'), 'HwAddress': dbus.String(hw_address),
            'Managed': dbus.Boolean(True), 'Autoconnect': dbus.Boolean(True), 'Driver': dbus.String('dbusmock'),
            'Udi': dbus.String('/sys/class/net/' + interface), 'Real': dbus.Boolean(True)})
        moves = kind == 'wifi' and bool(entry.get('MoveAddresses', False))
        if moves and _in_the_systems_network():
            raise ValueError(f'{interface} is an interface of the system: addresses move only in a test\'s namespace')
        device = Device(name, kind, interface, moves, obj)
        self.devices[path] = device
        if kind == 'wifi':
            _export(obj, WIRELESS_IFACE, 'GetAccessPoints', '', 'ao', lambda call: (self.visible(device),))
            _export(obj, WIRELESS_IFACE, 'GetAllAccessPoints', '', 'ao', lambda call: (self.visible(device),))
            _export(obj, WIRELESS_IFACE, 'RequestScan', 'a{sv}', '', lambda call, options: ())
        self.mock.object_manager_emit_added(path)
        paths = dbus.Array(list(self.devices), signature='o')
        _update(self.manager, NM, {'Devices': paths, 'AllDevices': paths})
        self.manager.EmitSignal(NM, 'DeviceAdded', 'o', [path])
        self.update_manager_state()

    def device_named(self, name, kind='wifi'):
        device = self.devices.get(str(name)) or self.devices.get(MANAGER_PATH + '/Devices/' + str(name))
        if device is None or (kind and device.kind != kind):
            raise _error('UnknownDevice', f'no {kind + " " if kind else ""}device {name}')
        return device

    def visible(self, device):
        return dbus.Array([ap.path for ap in device.access_points], signature='o')

    def add_access_point(self, entry, device=None, made_for=None):
        name = str(entry['Name'])
        if device is None and 'Device' in entry:
            device = self.device_named(entry['Device'])
        elif device is None:
            if not self.wifi_devices():
                raise ValueError(f'access point {name} has no Wi-Fi device to see it')
            device = self.wifi_devices()[0]
        path = MANAGER_PATH + '/AccessPoint/' + name
        key = str(entry['Key']) if entry.get('Key') else None
        ssid = _ssid(entry)
        bssid = str(entry.get('Bssid', f'02:00:5E:20:00:{len(self.access_points) + 1:02X}'))
        self.mock.AddObject(path, AP_IFACE, {
            'Ssid': dbus.ByteArray(ssid), 'HwAddress': dbus.String(bssid),
            'Mode': dbus.UInt32(_mode(entry.get('Mode'))), 'Frequency': dbus.UInt32(int(entry.get('Frequency', 2437))),
            'Flags': dbus.UInt32(int(entry.get('Flags', 1 if key else 0))),
            'WpaFlags': dbus.UInt32(int(entry.get('WpaFlags', 0))),
            'RsnFlags': dbus.UInt32(int(entry.get('RsnFlags', 0x188 if key else 0))),
            'Strength': dbus.Byte(int(entry.get('Strength', 80))),
            'MaxBitrate': dbus.UInt32(int(entry.get('MaxBitrate', 54000))),
            'LastSeen': dbus.Int32(int(time.monotonic()))}, [])
        self.mock.object_manager_emit_added(path)
        access_point = AccessPoint(dbusmock.get_object(path), device, ssid, _mode(entry.get('Mode')), key,
                                   str(entry.get('Address', '')), made_for)
        self.access_points[path] = access_point
        device.access_points.append(access_point)
        _update(device.obj, WIRELESS_IFACE, {'AccessPoints': self.visible(device)})
        device.obj.EmitSignal(WIRELESS_IFACE, 'AccessPointAdded', 'o', [path])
        return access_point

    def remove_access_point(self, access_point):
        device = access_point.device
        device.access_points.remove(access_point)
        del self.access_points[access_point.path]
        _update(device.obj, WIRELESS_IFACE, {'AccessPoints': self.visible(device)})
        device.obj.EmitSignal(WIRELESS_IFACE, 'AccessPointRemoved', 'o', [access_point.path])
        self.mock.object_manager_emit_removed(access_point.path)
        self.mock.RemoveObject(access_point.path)

    def add_scene_profile(self, entry):
        ssid = _ssid(entry)
        settings = {
            'connection': {'id': dbus.String(entry.get('Id', entry['Name'])), 'uuid': dbus.String(str(uuid.uuid4())),
                           'type': dbus.String(WIFI), 'autoconnect': dbus.Boolean(entry.get('Autoconnect', True))},
            WIFI: {'ssid': dbus.ByteArray(ssid), 'mode': dbus.String(entry.get('Mode', 'infrastructure'))},
            'ipv4': {'method': dbus.String('auto')},
            'ipv6': {'method': dbus.String('auto')},
        }
        secrets = {}
        if 'KeyMgmt' in entry:
            settings[WIFI]['security'] = dbus.String(SECURITY)
            settings[SECURITY] = {'key-mgmt': dbus.String(entry['KeyMgmt'])}
            if 'WepKeyIndex' in entry:
                settings[SECURITY]['wep-tx-keyidx'] = dbus.UInt32(int(entry['WepKeyIndex']))
            secrets[SECURITY] = {str(k): dbus.String(v) for k, v in entry.get('Secrets', {}).items()}
        devices = [self.device_named(entry['Device'])] if 'Device' in entry else None
        profile = self.add_profile(SETTINGS_PATH + '/' + str(entry['Name']), settings, secrets, devices, saved=True)
        if entry.get('Active') and self.wireless_enabled:
            device = (devices or self.wifi_devices())[0]
            self.activate(profile, device, None, immediate=True)
        return profile

    # --- Profiles ------------------------------------------------------------------------------------------------

    def add_profile(self, path, settings, secrets, devices, saved):
        flags = 0 if saved else 0x1
        self.mock.AddObject(path, PROFILE_IFACE, {'Unsaved': dbus.Boolean(not saved), 'Flags': dbus.UInt32(flags),
                                                  'Filename': dbus.String('')}, [])
        obj = dbusmock.get_object(path)
        profile = Profile(obj, settings, secrets, devices)
        self.profiles[path] = profile
        _export(obj, PROFILE_IFACE, 'GetSettings', '', 'a{sa{sv}}', lambda call: (profile.settings,))
        _export(obj, PROFILE_IFACE, 'GetSecrets', 's', 'a{sa{sv}}',
                lambda call, setting: self.get_secrets(call, profile, setting))
        _export(obj, PROFILE_IFACE, 'Delete', '', '', lambda call: self.delete_request(call, profile))
        self.mock.object_manager_emit_added(path)
        self.publish_profiles(profile)
        self.settings_obj.EmitSignal(stock.SETTINGS_IFACE, 'NewConnection', 'o', [path])
        return profile

    def publish_profiles(self, changed):
        '''Announces the list of profiles, and the connections of the devices that offer the changed one.'''
        for device in self.offering(changed):
            offered = [p.path for p in self.profiles.values() if device in self.offering(p)]
            _update(device.obj, DEVICE_IFACE, {'AvailableConnections': dbus.Array(offered, signature='o')})
        _update(self.settings_obj, stock.SETTINGS_IFACE,
                {'Connections': dbus.Array(list(self.profiles), signature='o')})

    def offering(self, profile):
        return profile.devices if profile.devices is not None else self.wifi_devices()

    def new_profile(self, settings, devices, persist):
        '''A profile from a client's settings: defaults filled in, secrets kept apart.'''
        settings = {str(name): dict(values) for name, values in settings.items()}
        connection = settings.setdefault('connection', {})
        wireless = settings.setdefault(WIFI, {})
        connection.setdefault('type', dbus.String(WIFI))
        if str(connection['type']) != WIFI:
            raise _error('InvalidArguments', f'connection type {connection["type"]} is not Wi-Fi')
        connection.setdefault('uuid', dbus.String(str(uuid.uuid4())))
        connection.setdefault('id', dbus.String(bytes(wireless.get('ssid', b'')).decode('UTF-8', 'replace')))
        if str(wireless.get('mode', 'infrastructure')) not in MODES:
            raise _error('InvalidArguments', f'Wi-Fi mode {wireless["mode"]}')
        secrets = {}
        for name, values in settings.items():
            found = {k: values.pop(k) for k in list(values) if k in SECRET_KEYS}
            if found:
                secrets[name] = found
        path = SETTINGS_PATH + '/' + str(self.next_number())
        profile = self.add_profile(path, settings, secrets, devices, saved=persist == 'disk')
        if persist == 'volatile':
            profile.volatile = True
            _update(profile.obj, PROFILE_IFACE, {'Flags': dbus.UInt32(0x1 | 0x8)})
        return profile

    def delete_profile(self, profile):
        if profile.path not in self.profiles:
            return
        for active in list(self.actives.values()):
            if active.profile is profile:
                self.end(active, AC_REMOVED)
        del self.profiles[profile.path]
        self.publish_profiles(profile)
        self.settings_obj.EmitSignal(stock.SETTINGS_IFACE, 'ConnectionRemoved', 'o', [profile.path])
        profile.obj.EmitSignal(PROFILE_IFACE, 'Removed', '', [])
        self.mock.object_manager_emit_removed(profile.path)
        self.mock.RemoveObject(profile.path)

    def profile_at(self, path):
        if str(path) not in self.profiles:
            raise _error('UnknownConnection', f'no connection {path}')
        return self.profiles[str(path)]

    def get_secrets(self, call, profile, setting):
        if self.secrets_need_interactive and not call.interactive:
            raise _error('Settings.PermissionDenied', 'Reading secrets needs interactive authorization')
        secrets = profile.secrets.get(str(setting), {})
        return ({str(setting): dbus.Dictionary(secrets, signature='sv')},)

    def delete_request(self, call, profile):  # pylint: disable=unused-argument
        self.delete_profile(profile)
        return ()

    # --- Activations ---------------------------------------------------------------------------------------------

    def check_device(self, path, profile=None):
        if str(path) == '/':
            offered = self.offering(profile) if profile else self.wifi_devices()
            if not offered:
                raise _error('UnknownDevice', 'no Wi-Fi device offers this connection')
            device = offered[0]
        else:
            device = self.device_named(path)
        if not self.wireless_enabled:
            raise _error('ConnectionNotAvailable', f'device {device.interface} is not available: Wi-Fi is off')
        return device

    def check_specific(self, device, path):
        if str(path) == '/':
            return None
        access_point = self.access_points.get(str(path))
        if access_point is None or access_point.device is not device:
            raise _error('InvalidArguments', f'no access point {path} on {device.interface}')
        return access_point

    def check_network_control(self, call):
        '''As polkit would answer for network-control: "auth" passes only a caller who lets it ask the user.'''
        answer = self.permissions.get(NM + '.network-control', 'yes')
        if answer == 'no' or (answer == 'auth' and not call.interactive):
            raise _error('PermissionDenied', 'Not authorized to control networking')

    def add_and_activate(self, call, settings, device_path, specific_path, options):
        self.check_network_control(call)
        persist, bind = 'disk', 'none'
        for key, value in options.items():
            if key == 'persist' and str(value) in ('disk', 'memory', 'volatile'):
                persist = str(value)
            elif key == 'bind-activation' and str(value) in ('none', 'dbus-client'):
                bind = str(value)
            elif key != 'flags':
                raise _error('InvalidArguments', f'option "{key}" "{_text(value)}" is not supported')
        device = self.check_device(device_path)
        access_point = self.check_specific(device, specific_path)
        if access_point is not None and 'ssid' not in settings.get(WIFI, {}):
            settings = {str(k): dict(v) for k, v in settings.items()}
            settings.setdefault(WIFI, {})['ssid'] = dbus.ByteArray(access_point.ssid)
        if not bytes(settings.get(WIFI, {}).get('ssid', b'')):
            raise _error('InvalidArguments', 'the connection has no SSID and no access point names one')
        profile = self.new_profile(settings, [device], persist)
        active = self.activate(profile, device, access_point, fault=call.fault,
                               client=call.sender if bind == 'dbus-client' else None)
        call.record.update({'connection': profile.path, 'active': active.path})
        return profile.path, active.path

    def activate_request(self, call, profile_path, device_path, specific_path):
        self.check_network_control(call)
        profile = self.profile_at(profile_path)
        device = self.check_device(device_path, profile)
        if device not in self.offering(profile):
            raise _error('ConnectionNotAvailable', f'{profile.id()} is not available on {device.interface}')
        access_point = self.check_specific(device, specific_path)
        device.blocked.discard(profile.path)
        active = self.activate(profile, device, access_point, fault=call.fault)
        call.record['active'] = active.path
        return (active.path,)

    def deactivate_request(self, call, active_path):
        self.check_network_control(call)
        active = self.actives.get(str(active_path))
        if active is None:
            raise _error('ConnectionNotActive', f'{active_path} is not active')
        active.device.blocked.add(active.profile.path)
        self.end(active, AC_USER)
        return ()

    def activate(self, profile, device, access_point, fault=None, client=None, immediate=False):
        if device.active is not None:
            self.end(device.active, AC_NONE, replaced=True)
        if device.autoconnect_timer is not None:
            GLib.source_remove(device.autoconnect_timer)
            device.autoconnect_timer = None
        path = MANAGER_PATH + '/ActiveConnection/' + str(self.next_number())
        self.mock.AddObject(path, ACTIVE_IFACE, {
            'Connection': dbus.ObjectPath(profile.path),
            'SpecificObject': dbus.ObjectPath(access_point.path if access_point else '/'),
            'Id': dbus.String(profile.id()), 'Uuid': dbus.String(profile.settings['connection']['uuid']),
            'Type': dbus.String(WIFI), 'Devices': dbus.Array([device.path], signature='o'),
            'State': dbus.UInt32(AC_ACTIVATING), 'StateFlags': dbus.UInt32(0),
            'Default': dbus.Boolean(False), 'Default6': dbus.Boolean(False),
            'Ip4Config': dbus.ObjectPath('/'), 'Ip6Config': dbus.ObjectPath('/'),
            'Dhcp4Config': dbus.ObjectPath('/'), 'Vpn': dbus.Boolean(False), 'Master': dbus.ObjectPath('/')}, [])
        self.mock.object_manager_emit_added(path)
        active = Active(dbusmock.get_object(path), profile, device, access_point)
        self.actives[path] = active
        device.active = active
        self.set_active_state(active, AC_ACTIVATING, AC_NONE)
        _update(device.obj, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath(path)})
        self.set_device_state(device, PREPARE, 0)
        _update(self.manager, NM, {'ActiveConnections': dbus.Array(list(self.actives), signature='o'),
                                   'ActivatingConnection': dbus.ObjectPath(path)})
        self.update_manager_state()
        if client:
            def on_owner(owner):
                if not owner and active.alive:
                    self.log(f'{client} left the bus: ending {path}')
                    self.end(active, AC_USER)
            active.watch = self.mock.connection.watch_name_owner(client, on_owner)
        if immediate:
            self.finish(active, fault)
        else:
            def configure():
                if active.alive:
                    self.set_device_state(device, CONFIG, 0)
                    if fault != 'stall':
                        self.set_device_state(device, IP_CONFIG, 0)
            active.timers.append(_later(self.activation_delay // 2, configure))
            if fault != 'stall':
                active.timers.append(_later(self.activation_delay, lambda: active.alive and self.finish(active, fault)))
        return active

    def choose_access_point(self, active):
        if active.specific is not None:
            return active.specific
        profile = active.profile
        for access_point in active.device.access_points:
            if access_point.ssid == profile.ssid() and access_point.mode == profile.mode():
                return access_point
        if profile.mode() in (MODE_ADHOC, MODE_AP):
            # The computer starts the network itself: it is there while this connection lasts.
            own = {'Name': 'own' + str(self.next_number()), 'SsidHex': profile.ssid().hex(), 'Mode': profile.mode(),
                   'Frequency': _frequency(profile.settings.get(WIFI, {})), 'Key': profile.secret() or '',
                   'Address': self.adhoc_address, 'RsnFlags': 0, 'Strength': 100}
            return self.add_access_point(own, active.device, made_for=active)
        return None

    def finish(self, active, fault):
        if fault == 'fail':
            self.fail(active, DEVICE_SUPPLICANT_TIMEOUT, AC_TIMEOUT)
            return
        access_point = self.choose_access_point(active)
        if access_point is None:
            self.fail(active, DEVICE_SSID_NOT_FOUND, AC_DEVICE_DISCONNECTED)
            return
        active.access_point = access_point
        if access_point.key != active.profile.secret():
            self.fail(active, DEVICE_NO_SECRETS, AC_NO_SECRETS)
            return
        device = active.device
        active.address = access_point.address
        ip4 = MANAGER_PATH + '/IP4Config/' + str(self.next_number())
        address_data = dbus.Array([], signature='a{sv}')
        if active.address:
            address, prefix = active.address.split('/')
            address_data.append(dbus.Dictionary({'address': dbus.String(address), 'prefix': dbus.UInt32(int(prefix))},
                                                signature='sv'))
        self.mock.AddObject(ip4, IP4_IFACE, {
            'AddressData': address_data, 'Gateway': dbus.String(''), 'Domains': dbus.Array([], signature='s'),
            'NameserverData': dbus.Array([], signature='a{sv}'), 'RouteData': dbus.Array([], signature='a{sv}')}, [])
        self.mock.object_manager_emit_added(ip4)
        active.ip4 = ip4
        if device.move_addresses and active.address:
            self.run_ip('-4', 'addr', 'flush', 'dev', device.interface)
            self.run_ip('addr', 'add', active.address, 'brd', '+', 'dev', device.interface)
        _update(device.obj, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath(access_point.path),
                                             'Mode': dbus.UInt32(access_point.mode), 'Bitrate': dbus.UInt32(54000)})
        _update(device.obj, DEVICE_IFACE, {'Ip4Config': dbus.ObjectPath(ip4)})
        _update(active.obj, ACTIVE_IFACE, {'Ip4Config': dbus.ObjectPath(ip4), 'Default': dbus.Boolean(True),
                                           'SpecificObject': dbus.ObjectPath(access_point.path)})
        self.set_device_state(device, ACTIVATED, 0)
        self.set_active_state(active, AC_ACTIVATED, AC_NONE)
        changes = {'PrimaryConnection': dbus.ObjectPath(active.path)}
        if self.manager.props[NM].get('ActivatingConnection') == active.path:
            changes['ActivatingConnection'] = dbus.ObjectPath('/')
        _update(self.manager, NM, changes)
        self.update_manager_state()

    def fail(self, active, device_reason, active_reason):
        self.log(f'activation of {active.profile.id()} failed (device reason {device_reason})')
        self.set_device_state(active.device, FAILED, device_reason)
        self.end(active, active_reason)

    def end(self, active, reason, replaced=False):
        '''Ends an active connection: the device leaves its network, and a volatile profile goes.'''
        if not active.alive:
            return
        active.alive = False
        for timer in active.timers:
            GLib.source_remove(timer)
        active.timers = []
        if active.watch is not None:
            active.watch.cancel()
            active.watch = None
        device = active.device
        self.set_active_state(active, AC_DEACTIVATING, reason)
        self.set_active_state(active, AC_DEACTIVATED, reason)
        if device.active is active:
            device.active = None
            if device.move_addresses:
                self.run_ip('-4', 'addr', 'flush', 'dev', device.interface)
            _update(device.obj, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath('/'),
                                                 'Mode': dbus.UInt32(MODE_INFRA), 'Bitrate': dbus.UInt32(0)})
            _update(device.obj, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath('/'),
                                               'Ip4Config': dbus.ObjectPath('/')})
            if device.obj.props[DEVICE_IFACE]['State'] != FAILED:
                self.set_device_state(device, DEACTIVATING, 0)
            self.set_device_state(device, DISCONNECTED if self.wireless_enabled else UNAVAILABLE, 0)
        del self.actives[active.path]
        changes = {'ActiveConnections': dbus.Array(list(self.actives), signature='o')}
        for name in ('PrimaryConnection', 'ActivatingConnection'):
            if self.manager.props[NM].get(name) == active.path:
                changes[name] = dbus.ObjectPath('/')
        _update(self.manager, NM, changes)
        self.mock.object_manager_emit_removed(active.path)
        self.mock.RemoveObject(active.path)
        if active.ip4:
            self.mock.object_manager_emit_removed(active.ip4)
            self.mock.RemoveObject(active.ip4)
        if active.access_point is not None and active.access_point.made_for is active:
            self.remove_access_point(active.access_point)
        if active.profile.volatile:
            self.delete_profile(active.profile)
        self.update_manager_state()
        if not replaced:
            self.schedule_autoconnect(device)

    def schedule_autoconnect(self, device):
        if self.autoconnect_delay < 0 or device.autoconnect_timer is not None:
            return

        def autoconnect():
            device.autoconnect_timer = None
            if device.active is not None or not self.wireless_enabled or device.path not in self.devices:
                return
            visible = {(ap.ssid, ap.mode) for ap in device.access_points if ap.made_for is None}
            for profile in self.profiles.values():
                if (profile.autoconnect() and device in self.offering(profile) and profile.path not in device.blocked
                        and (profile.ssid(), profile.mode()) in visible):
                    self.log(f'autoconnecting {profile.id()} on {device.interface}')
                    self.activate(profile, device, None)
                    return
        device.autoconnect_timer = _later(self.autoconnect_delay, autoconnect)

    def set_wireless_enabled(self, enabled):
        self.wireless_enabled = bool(enabled)
        _update(self.manager, NM, {'WirelessEnabled': dbus.Boolean(self.wireless_enabled)})
        for device in self.wifi_devices():
            if device.active is not None:
                self.end(device.active, AC_DEVICE_DISCONNECTED, replaced=not enabled)
            self.set_device_state(device, DISCONNECTED if enabled else UNAVAILABLE, 0)
            if enabled:
                self.schedule_autoconnect(device)

    def set_device_state(self, device, state, reason):
        old = int(device.obj.props[DEVICE_IFACE]['State'])
        if old == state:
            return
        _update(device.obj, DEVICE_IFACE, {'State': dbus.UInt32(state),
                                           'StateReason': dbus.Struct((dbus.UInt32(state), dbus.UInt32(reason)),
                                                                      signature='uu')})
        device.obj.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu', [dbus.UInt32(state), dbus.UInt32(old),
                                                                    dbus.UInt32(reason)])

    @staticmethod
    def set_active_state(active, state, reason):
        _update(active.obj, ACTIVE_IFACE, {'State': dbus.UInt32(state)})
        active.obj.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [dbus.UInt32(state), dbus.UInt32(reason)])

    def update_manager_state(self):
        states = [int(a.obj.props[ACTIVE_IFACE]['State']) for a in self.actives.values()]
        states += [ACTIVATED for d in self.devices.values()
                   if d.kind == 'ethernet' and int(d.obj.props[DEVICE_IFACE]['State']) == ACTIVATED]
        state = (stock.NMState.NM_STATE_CONNECTED_GLOBAL if AC_ACTIVATED in states or ACTIVATED in states
                 else stock.NMState.NM_STATE_CONNECTING if states else stock.NMState.NM_STATE_DISCONNECTED)
        if self.manager.props[NM]['State'] != state:
            _update(self.manager, NM, {'State': dbus.UInt32(state)})
            self.manager.EmitSignal(NM, 'StateChanged', 'u', [dbus.UInt32(state)])

    def run_ip(self, *words):
        try:
            subprocess.run(['ip', *words], check=True, capture_output=True, timeout=5)
        except (OSError, subprocess.SubprocessError) as e:
            self.log(f'address change failed: ip {" ".join(words)}: {e}')

    # --- What a test reads ---------------------------------------------------------------------------------------

    def wifi_state(self, name):
        device = self.device_named(name)
        active = device.active
        state = {'state': str(int(device.obj.props[DEVICE_IFACE]['State'])), 'active': '', 'active-state': '',
                 'connection': '', 'profile': '', 'access-point': '', 'ssid': '', 'address': ''}
        if active is not None:
            state.update({'active': active.path, 'active-state': str(int(active.obj.props[ACTIVE_IFACE]['State'])),
                          'connection': active.profile.path, 'profile': active.profile.id()})
            if active.ip4:
                state.update({'access-point': active.access_point.path, 'ssid': active.access_point.ssid.hex(),
                              'address': active.address})
        return state

    # --- Exports -------------------------------------------------------------------------------------------------

    def install(self):
        manager, settings = self.manager, self.settings_obj
        manager.AddProperties(NM, {'AllDevices': dbus.Array([], signature='o'),
                                   'PrimaryConnection': dbus.ObjectPath('/'),
                                   'ActivatingConnection': dbus.ObjectPath('/')})
        _update(manager, NM, {'WirelessEnabled': dbus.Boolean(self.wireless_enabled),
                              'State': dbus.UInt32(stock.NMState.NM_STATE_DISCONNECTED)})
        devices = lambda call: (dbus.Array(list(self.devices), signature='o'),)  # noqa: E731
        _export(manager, NM, 'GetDevices', '', 'ao', devices)
        _export(manager, NM, 'GetAllDevices', '', 'ao', devices)
        def by_interface(call, name):
            for device in self.devices.values():
                if device.interface == str(name):
                    return (device.path,)
            raise _error('UnknownDevice', f'no device for interface {name}')

        _export(manager, NM, 'GetDeviceByIpIface', 's', 'o', by_interface)
        _export(manager, NM, 'GetPermissions', '', 'a{ss}',
                lambda call: (dbus.Dictionary(self.permissions, signature='ss'),))
        _export(manager, NM, 'AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}',
                lambda call, *args: self.add_and_activate(call, *args) + (dbus.Dictionary({}, signature='sv'),))
        _export(manager, NM, 'AddAndActivateConnection', 'a{sa{sv}}oo', 'oo',
                lambda call, *args: self.add_and_activate(call, *args, {}))
        _export(manager, NM, 'ActivateConnection', 'ooo', 'o', self.activate_request)
        _export(manager, NM, 'DeactivateConnection', 'o', '', self.deactivate_request)

        def add_connection(call, values, saved):
            profile = self.new_profile(values, None, 'disk' if saved else 'memory')
            call.record['connection'] = profile.path
            return (profile.path,)

        def by_uuid(call, wanted):
            for profile in self.profiles.values():
                if str(profile.settings['connection']['uuid']) == str(wanted):
                    return (profile.path,)
            raise _error('Settings.InvalidConnection', f'no connection with UUID {wanted}')

        _export(settings, stock.SETTINGS_IFACE, 'ListConnections', '', 'ao',
                lambda call: (dbus.Array(list(self.profiles), signature='o'),))
        _export(settings, stock.SETTINGS_IFACE, 'GetConnectionByUuid', 's', 'o', by_uuid)
        _export(settings, stock.SETTINGS_IFACE, 'AddConnection', 'a{sa{sv}}', 'o',
                lambda call, values: add_connection(call, values, True))
        _export(settings, stock.SETTINGS_IFACE, 'AddConnectionUnsaved', 'a{sa{sv}}', 'o',
                lambda call, values: add_connection(call, values, False))

        def scene(call, text):
            self.add_scene(json.loads(str(text)))
            return ()

        def requests(call):
            return (dbus.Array([dbus.Dictionary(r, signature='ss') for r in self.requests], signature='a{ss}'),)

        def vanish(call, delay):
            _later(int(delay), self.vanish_now)
            return ()

        controls = [
            ('AddScene', 's', '', scene, lambda value: dbus.String('(scene)')),
            ('SetFault', 'ssu', '', lambda call, method, kind, n: self.set_fault(str(method), str(kind), n) or (),
             None),
            ('Vanish', 'u', '', vanish, None),
            ('SetWirelessEnabled', 'b', '', lambda call, on: self.set_wireless_enabled(on) or (), None),
            ('GetRequests', '', 'aa{ss}', requests, None),
            ('ClearRequests', '', '', lambda call: self.requests.clear() or (), None),
            ('GetWifiState', 's', 'a{ss}',
             lambda call, name: (dbus.Dictionary(self.wifi_state(name), signature='ss'),), None),
        ]
        for name, in_sig, out_sig, handler, mask in controls:
            _export(self.mock, MOCK_IFACE, name, in_sig, out_sig, handler, faultable=False, mask=mask)


def load(mock, parameters):
    global _world  # pylint: disable=global-statement
    parameters = dict(parameters or {})
    parameters.setdefault('Version', '1.42.4')
    stock.load(mock, parameters)
    _world = World(mock, parameters)
    _world.install()
    _world.add_scene(parameters)
