// SPDX-License-Identifier: GPL-2.0
/*
 * kestctl - control device of an emulated kest telephony card
 *
 * A misc device that appears as /dev/kest/ctl. It answers one request,
 * KS_CHANDIAG, which runs the diagnostic of one channel: the argument
 * points to an int holding the channel number. Channels 1 to "channels"
 * (a module parameter, 30 by default: the voice channels of an E1 line)
 * exist; any other number is refused with EINVAL, any other request with
 * ENOTTY.
 *
 * The emulated card has no hardware to test, so a diagnostic always
 * passes; the device only counts them. Its sysfs directory
 * (/sys/class/misc/kestctl/) shows:
 *
 *   diagnostics   the number of diagnostics run since the module loaded
 *   last_channel  the channel of the last one, 0 before the first
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/atomic.h>
#include <linux/compat.h>
#include <linux/device.h>
#include <linux/fs.h>
#include <linux/ioctl.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/uaccess.h>

#define KS_CHANDIAG _IOR('J', 44, int)

static int channels = 30;
module_param(channels, int, 0444);
MODULE_PARM_DESC(channels, "number of channels (1 to channels are valid)");

static atomic_t diagnostics = ATOMIC_INIT(0);
static atomic_t last_channel = ATOMIC_INIT(0);

static long kestctl_ioctl(struct file *file, unsigned int cmd,
			  unsigned long arg)
{
	int channel;

	if (cmd != KS_CHANDIAG)
		return -ENOTTY;
	if (get_user(channel, (int __user *)arg))
		return -EFAULT;
	if (channel < 1 || channel > channels)
		return -EINVAL;

	atomic_set(&last_channel, channel);
	atomic_inc(&diagnostics);
	return 0;
}

static const struct file_operations kestctl_fops = {
	.owner = THIS_MODULE,
	.unlocked_ioctl = kestctl_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
	.llseek = noop_llseek,
};

static ssize_t diagnostics_show(struct device *dev,
				struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%d\n", atomic_read(&diagnostics));
}
static DEVICE_ATTR_RO(diagnostics);

static ssize_t last_channel_show(struct device *dev,
				 struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%d\n", atomic_read(&last_channel));
}
static DEVICE_ATTR_RO(last_channel);

static struct attribute *kestctl_attrs[] = {
	&dev_attr_diagnostics.attr,
	&dev_attr_last_channel.attr,
	NULL,
};
ATTRIBUTE_GROUPS(kestctl);

static struct miscdevice kestctl_device = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "kestctl",
	.nodename = "kest/ctl",
	.mode = 0600,
	.fops = &kestctl_fops,
	.groups = kestctl_groups,
};

static int __init kestctl_init(void)
{
	if (channels < 1)
		return -EINVAL;
	return misc_register(&kestctl_device);
}

static void __exit kestctl_exit(void)
{
	misc_deregister(&kestctl_device);
}

module_init(kestctl_init);
module_exit(kestctl_exit);

MODULE_DESCRIPTION("Control device of an emulated kest telephony card");
MODULE_LICENSE("GPL");
