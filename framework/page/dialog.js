// The page's alert and confirm as native message boxes. alert returns at once
// (the box shows asynchronously); confirm returns a Promise<boolean> that is
// true exactly when Yes was pressed.
const shell = window.__TOVRIN_INTERNALS__;
if (shell) {
  const text = (value) => (value === undefined ? '' : String(value));
  const alertBox = function alert(message) {
    shell.invoke('dialog.message', { message: text(message), kind: 'info', buttons: 'ok' }).catch(() => undefined);
  };
  const confirmBox = function confirm(message) {
    return shell
      .invoke('dialog.message', { message: text(message), kind: 'warning', buttons: 'yesNo' })
      .then((answer) => answer === 'Yes', () => false);
  };
  Object.defineProperty(window, 'alert', { value: alertBox, writable: true, configurable: true });
  Object.defineProperty(window, 'confirm', { value: confirmBox, writable: true, configurable: true });
}
