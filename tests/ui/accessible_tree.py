#!/usr/bin/python3
# Walks the window's accessible tree as a screen reader sees it through
# AT-SPI and checks that every control has a name and its role, in the
# language given: accessible_tree.py LANGUAGE(ja|en)
import sys
import time

import pyatspi

CONTROLS = {"push button", "check box", "radio button", "combo box", "text", "slider", "spin button", "table",
            "page tab", "progress bar", "image", "list"}
# Controls every walk must meet, with their role, by their name.
EXPECTED = {
    "ja": {"変換": "push button", "常に手前に表示": "check box", "入力フォルダ": "combo box", "ファイル一覧": "table",
           "プレビュー": "image", "画質": "slider", "同時に変換するファイル数": "spin button", "入力設定": "page tab",
           "進行状況": "progress bar", "背景色": "label"},
    "en": {"Convert": "push button", "Always on top": "check box", "Input folder": "combo box", "File list": "table",
           "Preview": "image", "Quality": "slider", "Files converted at once": "spin button", "Input": "page tab",
           "Progress": "progress bar", "Background colour": "label"},
}


def find_application(deadline):
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == "kelvane":
                for window in application:
                    if window is not None and window.childCount > 0:
                        return application
        time.sleep(0.2)
    return None


def walk(node, path, found, unnamed):
    role = node.getRoleName()
    name = node.name
    here = path + [f"{role} '{name}'"]
    # The parts of a combo box (its list and its edit line) belong to it.
    inside_combo = any(step.startswith("combo box") for step in path)
    if role in CONTROLS and not name.strip() and not (inside_combo and role == "list"):
        unnamed.append(" > ".join(here[-3:]))
    if name:
        found.setdefault(name, set()).add(role)
    # A list's or table's cells are data, not controls.
    if role in ("table", "list"):
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, here, found, unnamed)


def main():
    language = sys.argv[1]
    application = find_application(time.time() + 30)
    if application is None:
        print("the window did not appear on the accessibility bus")
        return 1
    # Every page, not only the one shown: each tab in turn.
    found, unnamed = {}, []
    tabs = [node for node in pyatspi.findAllDescendants(application, lambda n: n.getRoleName() == "page tab")]
    for tab in tabs:
        tab.queryAction().doAction(0)
        time.sleep(0.3)
        walk(application, [], found, unnamed)
    failures = sorted(set(unnamed))
    for name, role in EXPECTED[language].items():
        if role not in found.get(name, set()):
            failures.append(f"no {role} named '{name}' (found {sorted(found.get(name, []))})")
    for failure in failures:
        print(failure)
    print(f"{len(tabs)} tabs, {len(found)} names, {len(failures)} failures")
    return 1 if failures or len(tabs) != 5 else 0


sys.exit(main())
