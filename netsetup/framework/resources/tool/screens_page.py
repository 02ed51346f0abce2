"""Writes docs/netsetup-wizard-screens.md from the composed sequence definitions:
    python3 netsetup/framework/resources/tool/screens_page.py build/release/netsetup/framework/resources/sequences \
        docs/netsetup-wizard-screens.md
Run it again whenever a definition or a fragment changes. With --check as a third argument it writes nothing and
fails when the page differs from what the definitions say."""
import sys, glob, os, xml.etree.ElementTree as ET
PAGES = {1000:(0,0),1001:(1,1),1002:(2,1),1003:(57,None),1100:(46,1),2100:(3,1),1010:(49,2),1011:(50,2),1012:(51,2),1013:(60,2),
3000:(4,2),3100:(5,2),3110:(53,None),3200:(6,2),3300:(7,2),3400:(8,2),3500:(9,2),3600:(12,2),3700:(13,2),3800:(14,2),3900:(15,2),
4000:(10,3),4100:(11,3),4200:(12,3),4300:(13,3),4400:(15,3),5000:(16,4),5100:(17,4),5200:(18,4),9000:(52,4),6000:(19,5),6100:(20,5),6200:(20,5),
7000:(21,1),7100:(22,1),7200:(26,1),7300:(42,1),7310:(43,1),7320:(44,1),7400:(30,1),7410:(31,1),7420:(32,1),7500:(54,None),7600:(55,1),7610:(35,1),7620:(36,1),7800:(47,1),7900:(48,1),
8000:(21,2),8100:(30,2),8110:(31,2),8120:(32,2),8300:(34,2),8310:(35,2),8320:(36,2),8500:(47,2)}
EVENTS = {0:'Next',1:'Back',2:'Change',3:'Cancel',4:'Skip',100:'Guide',101:'Diagnosis',102:'Device-less',103:'Wireless set-up',200:'Set up again'}
ns = '{http://www.olvex.example/OlvexNet/EasyApplicationFramework/SequenceDefinition/1-0}'
src = sys.argv[1]
out = ['# NetSetupWizard: screens, pages and events of each sequence', '',
 'The wizard\'s screens come from the sequence definitions in `netsetup/framework/resources/sequences`, composed by the',
 'build from the fragments beside them. This page lists, for each definition, its screens with the page that shows',
 'each, the phase and step it belongs to, the procedures run on entering and leaving it, and its events with where',
 'they lead. A page shows the screen\'s events as its buttons: Next, Back, Change, Cancel and Skip. Diagnosis and',
 'Wireless set-up (the device list\'s second button) and Set up again (the restart wait, when the device came back on',
 'another connection) are requests that a page makes by itself; no page of the window sends Guide or Device-less.',
 'A condition under an event decides whether its button is enabled; a transition\'s condition decides where it',
 'leads, the first that holds winning. "!" marks a condition that must be false.', '',
 'Every screen has Cancel, because the window allows Close and Quit only where Cancel is enabled, and its Cancel ends',
 'the program. Cancel shows disabled (AlwaysButtonDisable) where leaving must wait: while the settings are sent and',
 'the device restarts (3700, 3900, 4300, 4400), while a set-up without cable sends to the device (1012), and on the',
 'completion screen (6000), where Finish ends the wizard. Before that, a set-up without cable lets the user leave',
 'while the device can still stop (IsCanDoAbortCablelessSetup). Where Cancel only leaves, its transition stays on the',
 'screen. Skip is offered only where the device is being set up without cable (page 50): the window stops the set-up',
 'there and does nothing with Skip elsewhere.', '',
 'Which definition the wizard takes:', '',
 '| file | start options |', '|---|---|']
CHOICE = {305:'Advanced mode', 306:'Easy, QDM, WW', 307:'Easy, QDM, JP', 308:'Easy, QRT or JZ', 309:'Easy, QDM, cable-less (5, 8)',
 311:'Easy, QRT, cable-less (5, 8)', 312:'Easy, QDM, device access point (6, 9)', 313:'Easy, QRT, device access point (6, 9)',
 314:'Easy, QRT or JZ, connection type 7', 315:'Easy, QDM or QRT, connection type 10', 316:'Easy, QDM scan-only, connection type 10'}
for n, t in CHOICE.items(): out.append(f'| `ovres{n}.dat` | {t} |')
out += ['', 'What each page does (a page is one view; several screens may share it):', '', '| page | shows and does |', '|---|---|']
# The window's pages; a screen whose page is not among them would leave the window empty, and none is reached.
ROLES = {0:'firewall notice', 1:'searches (Probe) and goes on once devices answer, or to the list once the search ended without one; in Easy mode, when it chose the one device found and read its settings (GetDetail), on as the list would', 2:'the devices found; takes the one chosen (SetTargetNIFInfo) and reads its settings (GetDetail); its second button runs the diagnosis, or for a device moved to another network (connection type 10) the set-up without cable',
 3:'setting menu: what is to be set up', 4:'how the device is connected now', 5:'connection type: wired, wireless by hand, or the network of this computer (the connect style)',
 6:'the wireless networks the device sees (GetWirelessLANInfo); the network and its security', 7:'the WEP key', 8:'the WPA passphrase',
 9:'the key of a network of another security', 10:'the address: automatic, or fixed with mask and gateway', 11:'memory card sharing',
 12:'the settings to send, for checking', 13:'sends the settings (CheckPassword, then SetDetail); asks for the device password when it is refused',
 14:'plug or unplug the network cable', 15:'waits for the device to come back on its network (RebootPolling); Set up again when it came back on another connection than the one set up', 16:'notice before this computer\'s part',
 18:'this computer\'s printing and scanning settings (SetDriverSettingsResult)', 19:'done', 20:'failed: the reason (GetInstallFailedReasonMessage); Next tries again, Back reads the device again',
 22:'connect the USB cable', 26:'connect the network cable', 46:'the device\'s diagnosis', 47:'how to connect the device instead', 48:'connect this computer only',
 49:'starts the set-up without cable (ExecuteCablelessSetup)', 50:'what to do on the device; Skip stops the set-up while it can stop', 51:'the device\'s settings being sent without cable',
 53:'how the wireless settings reach the device: without cable, over USB, or typed on the device', 54:'this computer\'s network name and password, to type on the device',
 55:'set up without cable from the device\'s panel', 57:'the licence, accepted or not (SetAcceptEULA)', 60:'the steps on the device\'s panel, page by page'}
for page in sorted(ROLES): out.append(f'| {page} | {ROLES[page]} |')
out.append('')
out.append('Setup sequences are chosen by the chosen device\'s family: "WiredLAN", "WirelessLAN", "MultipleLAN", and "default" for any other.')
out.append('')
def cond(el, tag):
    c = el.find(ns+tag)
    if c is None: return ''
    j = c.get('judgmentType', 'AND')
    names = [('!' if p.get('notFlag') == 'true' else '') + p.get('name') for p in c.findall(ns+'ConditionJudgmentProc')]
    return (' or ' if j == 'OR' else ' and ').join(names)
for f in sorted(glob.glob(os.path.join(src, 'ovres3*.xml'))):
    root = ET.parse(f).getroot()
    number = os.path.basename(f)[5:8]
    comment = open(f).read().split('<!--', 1)[1].split('-->', 1)[0].strip()
    out += [f'## ovres{number}.dat', '', comment + '.', '']
    seqs = {s.get('id'): s for s in root.iter(ns+'Sequence')}
    fams = {}
    for ss in root.iter(ns+'SetupSequence'): fams.setdefault(ss.get('sequenceID'), []).append(ss.get('deviceFamily'))
    base = root.find(ns+'BaseSequence').get('sequenceID')
    order = [base] + [k for k in seqs if k != base]
    shown = {}
    for sid in order:
        body = []
        for si in seqs[sid].findall(ns+'ScreenInfo'):
            i = int(si.get('id')); page, phase = PAGES[i]
            procs = []
            e = si.find(ns+'OnEnterScreenProc'); l = si.find(ns+'OnLeaveScreenProc')
            if e is not None: procs.append('enter ' + e.get('name'))
            if l is not None: procs.append('leave ' + l.get('name'))
            evs = []
            for ev in si.iter(ns+'ScreenEvent'):
                name = EVENTS.get(int(ev.get('id')), ev.get('id'))
                c = cond(ev, 'ActiveEventCondition')
                targets = []
                for t in ev.iter(ns+'ScreenTransitionInfo'):
                    tc = cond(t, 'ScreenTransitionCondition')
                    targets.append(t.get('nextScreenID') + (f' if {tc}' if tc else ''))
                evs.append(f'{name}' + (f' [{c}]' if c else '') + ' → ' + ', '.join(targets))
            body.append(f'| {i} {si.get("name")} | {page} | {phase if phase is not None else "-"} | {si.get("relatedStepID")} | {"; ".join(procs)} | {"<br>".join(evs)} |')
        key = '\n'.join(body)
        title = 'Base sequence' if sid == base else 'Setup sequence for ' + ', '.join(f'"{x}"' for x in fams.get(sid, []))
        if key in shown:
            out += [f'{title}: the same screens as the {shown[key]}.', '']
            continue
        shown[key] = title[0].lower() + title[1:]
        out += [f'{title}:', '', '| screen | page | phase | step | procedures | events |', '|---|---|---|---|---|---|'] + body + ['']
page = '\n'.join(out).rstrip() + '\n'
if sys.argv[3:] == ['--check']:
    with open(sys.argv[2]) as written:
        if written.read() != page:
            sys.exit(f'{sys.argv[2]} is not what the definitions say: run {sys.argv[0]} {src} {sys.argv[2]}')
else:
    with open(sys.argv[2], 'w') as written:
        written.write(page)
