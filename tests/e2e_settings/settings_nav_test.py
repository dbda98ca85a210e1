#!/usr/bin/env python3
"""The key planner against hand-walked paths through a small tree."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_nav  # noqa: E402

# A tree as the program writes it: CR LF, groups first by byte order with
# their children indented five columns more; triggers write no line.
FIXTURE = "\r\n".join([
    "   + Application ...",
    "        + Models ...",
    "             Count:  3",
    "        Speed:  1.000000",
    "   Display Frame Rate:  on",
    "   + Graphics ...",
    "        + AA ...",
    "             Enable:  on",
    "        + Display ...",
    "             Magnify Pixels:  off",
    "             Paper White (nits):  200.000000",
    "             Peak Brightness (nits):  1000.000000",
    "   LightingModel:  Forward+",
    "   + Timing ...",
    "        VSync:  on",
    "",
])


class PlanTest(unittest.TestCase):
    def setUp(self):
        self.root = settings_nav.parse_tree(FIXTURE)

    def test_triggers_slot_in_by_byte_order(self):
        top = [c.name for c in self.root.children]
        self.assertEqual(top, ["Application", "Display Frame Rate", "Graphics", "LightingModel",
                               "Load Settings", "Save Settings", "Timing"])

    def test_walks_expand_only_the_groups_on_the_way(self):
        state = {}
        cases = [
            # Save from the start: five entries down, nothing expanded.
            ("Save Settings", ["Down"] * 5),
            # Up to Graphics, open it, into it, past the collapsed AA, open
            # Display, into it and one further.
            ("Graphics/Display/Paper White (nits)",
             ["Up"] * 3 + ["Right", "Down", "Down", "Right", "Down", "Down"]),
            ("Graphics/Display/Peak Brightness (nits)", ["Down"]),
            # Back down through what is now open: LightingModel, Load, Save.
            ("Save Settings", ["Down"] * 3),
            # Up again through the open Display and Graphics to the top.
            ("Application", ["Up"] * 10),
        ]
        for target, keys in cases:
            with self.subTest(target=target):
                self.assertEqual(settings_nav.plan(self.root, state, target), keys)

    def test_names_must_exist_and_groups_be_groups(self):
        with self.assertRaises(KeyError):
            settings_nav.plan(self.root, {}, "Graphics/Display/Nits")
        with self.assertRaises(KeyError):
            settings_nav.plan(self.root, {}, "LightingModel/Forward")

    def test_values_are_read_by_path(self):
        cases = [
            ("Application/Models/Count", "3"),
            ("Application/Speed", "1.000000"),
            ("Graphics/Display/Paper White (nits)", "200.000000"),
            ("LightingModel", "Forward+"),
            ("Timing/VSync", "on"),
        ]
        for path, value in cases:
            with self.subTest(path=path):
                self.assertEqual(settings_nav.value(self.root, path), value)
        # Groups and triggers have no value line; nor has what is not there.
        for path in ["Graphics/AA", "Save Settings", "VSync", "Timing/VSync/On"]:
            with self.subTest(path=path), self.assertRaises(KeyError):
                settings_nav.value(self.root, path)

    def test_shape_ignores_values_but_not_names_or_depth(self):
        changed_value = FIXTURE.replace("200.000000", "250.000000")
        moved = FIXTURE.replace("        Speed:  1.000000", "             Speed:  1.000000")
        shape = settings_nav.shape(self.root)
        self.assertEqual(settings_nav.shape(settings_nav.parse_tree(changed_value)), shape)
        self.assertNotEqual(settings_nav.shape(settings_nav.parse_tree(moved)), shape)

    def test_refuses_what_is_not_a_settings_file(self):
        for text in ["garbage line\r\n", "  + Graphics ...\r\n", "      + Deeper ...\r\n"]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                settings_nav.parse_tree(text)


if __name__ == "__main__":
    unittest.main()
