#!/usr/bin/python3
"""Draws Dbadmin's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def managedb(c):
    # the server's databases: a cylinder and a gear
    database(c, 13, 5, 25, 10, 3.5)
    gear(c, 24, 24, 6.5, ORANGE, 7)


def manageuser(c):
    # the database's accounts: a cylinder and a user
    database(c, 11, 4, 22, 9, 3.2)
    c.circle(23, 17, 3.6, fill=(250, 210, 170), line=INK, width=1)
    c.paint(c.m_ellipse(23, 29, 7.5, 7) & (c.y <= 30), GREEN)
    c.paint(c.m_ellipse(23, 29, 7.5, 7) & (c.y <= 30) & ~c.m_ellipse(23, 29, 6.5, 6), INK)


save_all({"managedb.png": managedb, "manageuser.png": manageuser})
