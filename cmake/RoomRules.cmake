# The rooms of src/ and what each may include: the rooms below it (its own is always allowed) and
# the Qt modules it may use. docs/architecture.md draws them; CheckRooms.cmake holds the code to
# them, and the test "rooms" runs it.
set(ROOMS harvest urllist dialogs browser ui cli render app)

set(ROOM_harvest_USES "")
set(ROOM_harvest_QT QtCore)

set(ROOM_urllist_USES harvest)
set(ROOM_urllist_QT QtCore)

set(ROOM_dialogs_USES "")
set(ROOM_dialogs_QT QtCore QtGui QtWidgets)

# Only this room touches QtWebEngine.
set(ROOM_browser_USES harvest dialogs)
set(ROOM_browser_QT QtCore QtGui QtWidgets QtWebEngineCore QtWebEngineWidgets)

set(ROOM_ui_USES browser urllist harvest dialogs)
set(ROOM_ui_QT QtCore QtGui QtWidgets QtHelp QtSvg)

# The harvester starts without the browser's libraries.
set(ROOM_cli_USES harvest)
set(ROOM_cli_QT QtCore)

set(ROOM_render_USES browser cli harvest)
set(ROOM_render_QT QtCore QtGui QtWidgets)

set(ROOM_app_USES ui browser urllist harvest dialogs)
set(ROOM_app_QT QtCore QtGui QtWidgets)
