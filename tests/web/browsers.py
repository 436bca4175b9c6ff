"""The three browser engines behind one small interface: Chromium and WebKitGTK through their
WebDriver programs and Selenium, Firefox ESR through its own Marionette protocol."""
import base64
import contextlib
import glob
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.remote.remote_connection import RemoteConnection

# WebDriver's codes of the keys that the tests press.
KEYS = {"Left": "\ue012", "Up": "\ue013", "Right": "\ue014", "Down": "\ue015", "Escape": "\ue00c"}
# Selenium's names of the commands that the tests send.
SELENIUM = {"get": "get", "execute": "w3cExecuteScript", "screenshot": "screenshot", "actions": "actions",
            "handles": "w3cGetWindowHandles", "new_window": "newWindow", "close": "close", "switch": "switchToWindow"}
# A finger's id for each touch button.
TOUCH_IDS = {"Left": 1, "Right": 2, "Up": 3, "Down": 4}
WINDOW = (480, 800)
# Wait limits, each failing with what it awaited: a browser's start, and any one command, which a
# page that never yields would hold for ever.
START_SECONDS = 60
COMMAND_SECONDS = 60
RemoteConnection.set_timeout(COMMAND_SECONDS)


class Browser:
    """Navigation, scripts, screenshots and held keys, over a send(command, params) function."""

    def __init__(self, send, names):
        self.send = send
        self.names = names

    def get(self, url):
        self.send(self.names["get"], {"url": url})

    def execute(self, script, *args):
        return self.send(self.names["execute"], {"script": script, "args": list(args)})

    def screenshot(self):
        return base64.b64decode(self.send(self.names["screenshot"], {}))

    def key(self, kind, name):
        action = {"type": "key", "id": "keyboard", "actions": [{"type": kind, "value": KEYS[name]}]}
        self.send(self.names["actions"], {"actions": [action]})

    def fresh_tab(self):
        """A new tab in place of this one, whose pages are gone, not kept for going back to."""
        old = set(self.send(self.names["handles"], {}))
        self.send(self.names["new_window"], {"type": "tab"})
        new = (set(self.send(self.names["handles"], {})) - old).pop()
        self.send(self.names["close"], {})
        self.send(self.names["switch"], {"handle": new})

    def key_down(self, name):
        self.key("keyDown", name)

    def key_up(self, name):
        self.key("keyUp", name)


class Chromium(Browser):
    """Headless Chromium, with its DevTools protocol: touch and device emulation, the app's installability."""

    def __init__(self, driver):
        self.driver = driver
        self.fingers = 0
        names = SELENIUM
        super().__init__(lambda command, params: driver.execute(command, params)["value"], names)

    def touch_emulation(self, on):
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": on, "maxTouchPoints": 5})

    def emulate(self, width, height, ratio, touch):
        """A screen of WIDTH x HEIGHT CSS pixels at RATIO device pixels each, a phone's with TOUCH."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
        self.touch_emulation(touch)

    def end_emulation(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.touch_emulation(False)

    def middle(self, selector):
        return self.execute('var r = document.querySelector(arguments[0]).getBoundingClientRect(); '
                            'return [r.left + r.width / 2, r.top + r.height / 2];', selector)

    def touches(self, labels):
        """Fingers on the touch buttons labelled LABELS, one each, and none elsewhere: the fingers
        that came or went since the last call go down or up, each by its own id."""
        points = [dict(zip(("x", "y"), self.middle(".pad [data-code=Arrow%s]" % label)), id=TOUCH_IDS[label])
                  for label in labels]
        kind = "touchStart" if len(points) > self.fingers else "touchEnd"
        self.fingers = len(points)
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def slide_off(self, label):
        """The one finger, on the button labelled LABEL, slides onto the middle of the well."""
        x, y = self.middle("#canvas")
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchMove", "touchPoints": [{"x": x, "y": y, "id": TOUCH_IDS[label]}]})

    def cancel_touches(self):
        self.fingers = 0
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchCancel", "touchPoints": []})

    def touch(self, label, down):
        """Touches the touch button labelled LABEL, or lifts the finger."""
        self.touches([label] if down else [])

    def installability_errors(self):
        return self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]


def quit_driver(driver):
    """Ends the session and the driver; a browser that has crashed has no session left to end."""
    with contextlib.suppress(WebDriverException):
        driver.quit()


@contextlib.contextmanager
def chromium():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=%d,%d" % WINDOW,
                "--no-first-run", "--disable-background-networking"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        yield Chromium(driver)
    finally:
        quit_driver(driver)


@contextlib.contextmanager
def webkit():
    """MiniBrowser under WebKitWebDriver; it needs an X display and refuses two of Selenium's capabilities."""
    options = webdriver.WebKitGTKOptions()
    options.binary_location = glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser")[0]
    options.add_argument("--automation")
    options.set_capability("browserName", "MiniBrowser")
    capabilities = {k: v for k, v in options.to_capabilities().items() if k not in ("version", "platform")}
    options.to_capabilities = lambda: capabilities
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    try:
        driver.set_window_rect(0, 0, *WINDOW)
        names = SELENIUM
        yield Browser(lambda command, params: driver.execute(command, params)["value"], names)
    finally:
        quit_driver(driver)


class Marionette:
    """Firefox's own remote protocol: length-prefixed JSON messages on a socket."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=COMMAND_SECONDS)
        self.file = self.sock.makefile("rb")
        self.next_id = 0
        self.receive()

    def receive(self):
        length = b""
        while not length.endswith(b":"):
            byte = self.file.read(1)
            if not byte:
                raise RuntimeError("Marionette closed the connection")
            length += byte
        return json.loads(self.file.read(int(length[:-1])))

    def send(self, command, params):
        self.next_id += 1
        data = json.dumps([0, self.next_id, command, params]).encode()
        self.sock.sendall(b"%d:%s" % (len(data), data))
        _, _, error, result = self.receive()
        if error:
            raise RuntimeError("%s: %s" % (command, error.get("message", error)))
        return result.get("value") if isinstance(result, dict) else result


PREFS = {"marionette.port": 0, "browser.shell.checkDefaultBrowser": False, "browser.aboutwelcome.enabled": False,
         "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.reportingpolicy.firstRun": False,
         "browser.startup.homepage_override.mstone": "ignore", "app.update.disabledForTesting": True,
         "network.captive-portal-service.enabled": False, "browser.newtabpage.enabled": False}


def wait_port(profile, firefox):
    """The port that Marionette writes in the profile once it listens."""
    path = os.path.join(profile, "MarionetteActivePort")
    deadline = time.monotonic() + START_SECONDS
    while time.monotonic() < deadline and firefox.poll() is None:
        if os.path.exists(path) and open(path).read().strip():
            return int(open(path).read())
        time.sleep(0.1)
    raise RuntimeError("Firefox's Marionette port not written within %d s" % START_SECONDS)


@contextlib.contextmanager
def firefox():
    profile = tempfile.mkdtemp()
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in PREFS.items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    firefox = subprocess.Popen(["firefox-esr", "--marionette", "--no-remote", "--profile", profile,
                                "--width", str(WINDOW[0]), "--height", str(WINDOW[1]), "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        m = Marionette(wait_port(profile, firefox))
        m.send("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"pageLoadStrategy": "normal"}}})
        m.send("WebDriver:SetWindowRect", {"x": 0, "y": 0, "width": WINDOW[0], "height": WINDOW[1]})
        names = {"get": "WebDriver:Navigate", "execute": "WebDriver:ExecuteScript",
                 "screenshot": "WebDriver:TakeScreenshot", "actions": "WebDriver:PerformActions",
                 "handles": "WebDriver:GetWindowHandles", "new_window": "WebDriver:NewWindow",
                 "close": "WebDriver:CloseWindow", "switch": "WebDriver:SwitchToWindow"}
        yield Browser(m.send, names)
    finally:
        firefox.terminate()
        try:
            firefox.wait(10)
        except subprocess.TimeoutExpired:
            firefox.kill()
            firefox.wait(10)
        shutil.rmtree(profile, ignore_errors=True)


ENGINES = {"chromium": chromium, "firefox": firefox, "webkit": webkit}


def open_browser(engine):
    return ENGINES[engine]()
